#include "check/result_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console_capture.h"
#include "dialogue/factorial_run.h"
#include "dialogue/main_loop.h"
#include "kernel/transform_kernel.h"
#include "run/first_stride.h"
#include "run/run_engine.h"
#include "store/digit_store.h"
#include "store/full_product.h"
#include "store/sweeper.h"

namespace {

// The time sentence of a run, whose seconds depend on the machine, made the
// same for every run.
std::string without_times(std::string output) {
  const std::string sentence = "It took ";
  for (size_t at = output.find(sentence); at != std::string::npos; at = output.find(sentence, at + 1)) {
    output.replace(at, output.find(" hours", at) - at, "It took some time");
  }
  return output;
}

// a * b modulo CHECK_PRIME by doubling and adding, one bit of b at a time:
// the slow way, with no product wider than the prime.
// Requires: a < CHECK_PRIME.
uint64_t slow_multiply_modulo(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  for (; b != 0; b >>= 1) {
    if ((b & 1) != 0) product = (product + a) % CHECK_PRIME;  // sums below 2^62
    a = (a + a) % CHECK_PRIME;
  }
  return product;
}

// The product from 32-bit products, which the 32-bit targets take, against
// the 128-bit type's, where this target has it: at the ends of every half
// and over random pairs.
TEST(FullProductTest, HalvesGiveTheWholeProduct) {
#ifdef __SIZEOF_INT128__
  __extension__ using uint128 = unsigned __int128;
  std::vector<uint64_t> values = {
      0, 1, 2, UINT32_MAX, uint64_t{1} << 32, (uint64_t{1} << 32) + 1, CHECK_PRIME - 1, UINT64_MAX - 1, UINT64_MAX};
  std::mt19937_64 random(61);
  for (int i = 0; i < 1000; ++i) values.push_back(random());
  for (const uint64_t a : values) {
    for (const uint64_t b : values) {
      const product_halves product = full_product_from_halves(a, b);
      const uint128 expected = uint128{a} * b;
      ASSERT_EQ(product.high, static_cast<uint64_t>(expected >> 64)) << a << " * " << b;
      ASSERT_EQ(product.low, static_cast<uint64_t>(expected)) << a << " * " << b;
    }
  }
#else
  GTEST_SKIP() << "the whole product is worked out in a 128-bit integer type, which this target lacks";
#endif
}

// The residues the slow way, one digit or multiplier at a time.
uint64_t slow_store_residue(int32_t top) {
  uint64_t residue = 0;
  for (int32_t k = top; k >= 0; --k)
    residue = (slow_multiply_modulo(residue, 10) + static_cast<uint64_t>(digit_store[k])) % CHECK_PRIME;
  return residue;
}

uint64_t slow_factorial_residue(int32_t n) {
  uint64_t residue = 1;
  for (int32_t m = 2; m <= n; ++m) residue = slow_multiply_modulo(residue, static_cast<uint64_t>(m));
  return residue;
}

// The store times first, first + 1, ..., last by the portable sweeps.
int32_t sweep_through(int32_t first, int32_t last, int32_t top) {
  return first > last ? top : multiply_through(PORTABLE_SWEEPER, first, last, top);
}

TEST(ResultCheckTest, FactorialResidueAgreesWithTheSlowProduct) {
  // 20! = 2432902008176640000 is just above CHECK_PRIME = 2305843009213693951.
  EXPECT_EQ(factorial_check_residue(20), 2'432'902'008'176'640'000 - CHECK_PRIME);
  for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 12'345, 1'000'003}) {
    EXPECT_EQ(factorial_check_residue(n), slow_factorial_residue(n)) << "n = " << n;
  }
}

TEST(ResultCheckTest, StoreResidueAgreesWithTheSlowOneAcrossGroupBorders) {
  // Random digits at every length up to three rounds of the four chains of
  // 16-digit groups and past them, so that every border of a group, of its
  // eight-digit halves and of a round is met.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> digit(0, 9);
  for (int32_t top = 0; top < 3 * 4 * 16 + 20; ++top) {
    for (int32_t k = 0; k <= top; ++k) digit_store[k] = digit(random);
    digit_store[top] = 9;
    EXPECT_EQ(store_check_residue(top), slow_store_residue(top)) << "top = " << top;
    clear_through(top);
  }
  // All 9s: the largest group values.
  std::fill(digit_store, digit_store + 1000, 9);
  EXPECT_EQ(store_check_residue(999), slow_store_residue(999));
  clear_through(999);
}

TEST(ResultCheckTest, TrueResultsPass) {
  int32_t top = 0;
  reset_to_one();
  for (int32_t n = 1; n <= 400; ++n) {
    top = sweep_through(n, n, top);
    ASSERT_TRUE(store_holds_factorial(top, n)) << "n = " << n;
  }
  clear_through(top);
}

TEST(ResultCheckTest, PlantedFaultsFail) {
  const int32_t n = 3000;
  reset_to_one();
  const int32_t top = sweep_through(1, n, 0);
  ASSERT_TRUE(store_holds_factorial(top, n));
  const struct {
    const char* fault;
    int32_t slot;
  } wrong_digits[] = {{"the lowest digit", 0}, {"a middle digit", top / 2}, {"the leading digit", top}};
  for (const auto& wrong : wrong_digits) {
    const int32_t kept = digit_store[wrong.slot];
    digit_store[wrong.slot] = (kept + 1) % 10;
    EXPECT_FALSE(store_holds_factorial(top, n)) << wrong.fault;
    digit_store[wrong.slot] = kept;
  }
  EXPECT_FALSE(store_holds_factorial(top + 1, n)) << "top one too high";
  EXPECT_FALSE(store_holds_factorial(top - 1, n)) << "top one too low";
  EXPECT_TRUE(store_holds_factorial(top, n)) << "the faults were not all undone";
  clear_through(top);
}

TEST(ResultCheckTest, AMultiplierMissingOrTakenTwiceChangesTheResidue) {
  const int32_t n = 3000;
  const struct {
    const char* fault;
    int32_t missing, twice;
  } products[] = {{"1297 missing", 1297, 0}, {"1297 taken twice", 0, 1297}, {"2 missing", 2, 0}};
  for (const auto& product : products) {
    reset_to_one();
    int32_t top = 0;
    for (int32_t m = 1; m <= n; ++m) {
      if (m != product.missing) top = sweep_through(m, m, top);
      if (m == product.twice) top = sweep_through(m, m, top);
    }
    EXPECT_NE(store_check_residue(top), factorial_check_residue(n)) << product.fault;
    EXPECT_FALSE(store_holds_factorial(top, n)) << product.fault;
    clear_through(top);
  }
}

// A kernel that spoils one limb of every long carry pass: an engine only the
// tests have, whose results are wrong.
uint64_t spoiled_carry_into_limbs(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs) {
  const uint64_t carry_out = PORTABLE_KERNEL.carry_into_limbs(coefficients, count, carry, limbs);
  if (count >= 1000) limbs[count / 2] ^= 1;  // stays below NTT_LIMB_BASE
  return carry_out;
}

const transform_kernel& spoiled_kernel() {
  static const transform_kernel KERNEL = [] {
    transform_kernel kernel = PORTABLE_KERNEL;
    kernel.carry_into_limbs = spoiled_carry_into_limbs;
    return kernel;
  }();
  return KERNEL;
}

const run_engine SPOILED_ENGINE = {
    "spoiled", PORTABLE_SWEEPER, {spoiled_kernel(), PORTABLE_ENGINE.transform.thresholds}};

// The store holds 0 in every slot from `first` to `last`.
bool zero_from(int32_t first, int32_t last) {
  return std::all_of(digit_store + first, digit_store + last + 1, [](int32_t digit) { return digit == 0; });
}

std::string computing_again_with(const std::string& fallback) {
  return "factorial: the spoiled engine gave a wrong result for 100000!, a fault of this program or of the "
         "processor; computing it again with the " +
         fallback + " engine\n";
}

TEST(SecondAttemptTest, AWrongResultIsComputedAgainWithThePortableEngine) {
  const std::string session = "100000\n0\n5\n0\n0\n";
  std::string good_output;
  {
    ConsoleCapture console(session);
    ASSERT_EQ(main_loop_with(PORTABLE_ENGINE, PORTABLE_ENGINE), 0);
    ASSERT_EQ(console.errors(), "");
    good_output = without_times(console.output());
  }
  ConsoleCapture console(session);
  EXPECT_EQ(main_loop_with(SPOILED_ENGINE, PORTABLE_ENGINE), 0);
  // The run of 5 after it starts from 1 again; the spoiled kernel does not
  // touch a product that short.
  EXPECT_EQ(without_times(console.output()), good_output);
  EXPECT_EQ(console.errors(), computing_again_with("portable"));
  // Every slot is 0 again, as the main loop leaves the store between
  // requests.
  EXPECT_TRUE(zero_from(0, 500'000));
}

TEST(SecondAttemptTest, ASecondWrongResultIsNeitherListedNorSaved) {
  ConsoleCapture console("100000\n1\nnever_written.txt\n0\n");
  EXPECT_EQ(main_loop_with(SPOILED_ENGINE, SPOILED_ENGINE), RESULT_CHECK_FAILED_STATUS);
  std::string progress;
  for (int32_t m = 10'000; m <= 100'000; m += 10'000) progress += " - Times: " + std::to_string(m) + "\n";
  EXPECT_EQ(console.output(),
            "Factorial!\nMade by Quennvald - Written in C++\n\n\nEnter number to work out: (0 to exit)\n\n" + progress);
  EXPECT_EQ(console.errors(), computing_again_with("spoiled") +
                                  "factorial: the spoiled engine's result for 100000! failed its check too; nothing "
                                  "is listed or saved\n");
  EXPECT_EQ(console.unread(), "\n1\nnever_written.txt\n0\n");
  EXPECT_TRUE(zero_from(0, 500'000));
}

}  // namespace
