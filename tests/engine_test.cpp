// The fast engine against the straightforward pass: every result must match
// digit for digit, with the same `top`.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "digit_store.h"
#include "factorial_run.h"
#include "plain_pass.h"

namespace {

// Digits of the oracle's value, most significant first.
std::string text_of(const std::vector<int32_t>& digits, int32_t top) {
  std::string text;
  for (int32_t k = top; k >= 0; --k) text += static_cast<char>('0' + digits[k]);
  return text;
}

std::string store_text(int32_t top) {
  std::ostringstream text;
  write_digits(top, text);
  return text.str();
}

// Requires the store cleared through `top` to leave every slot a sweep may
// have written at 0: the fast engine writes whole limbs.
void expect_cleared_after(int32_t top) {
  clear_through(top);
  const int32_t written_end = std::min(DIGIT_CAPACITY, (top / LIMB_DIGITS + 2) * LIMB_DIGITS);
  for (int32_t k = 0; k < written_end; ++k) ASSERT_EQ(digit_store[k], 0) << "slot " << k;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { oracle.assign(200'000, 0); }
  std::vector<int32_t> oracle;
};

TEST_F(EngineTest, EveryFactorialUpTo300) {
  oracle[0] = 1;
  int32_t oracle_top = 0;
  for (int32_t n = 1; n <= 300; ++n) {
    oracle_top = oracle_multiply_by(oracle.data(), n, oracle_top);
    reset_to_one();
    const int32_t top = multiply_through(1, n, 0);
    ASSERT_EQ(top, oracle_top) << "n = " << n;
    ASSERT_EQ(store_text(top), text_of(oracle, oracle_top)) << "n = " << n;
    expect_cleared_after(top);
  }
}

TEST_F(EngineTest, TwentyThousandInProgressBlocks) {
  oracle[0] = 1;
  int32_t oracle_top = 0;
  for (int32_t m = 1; m <= 20000; ++m) oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
  reset_to_one();
  int32_t top = multiply_through(1, 9999, 0);
  top = multiply_through(10000, 19999, top);
  top = multiply_through(20000, 20000, top);
  ASSERT_EQ(top, oracle_top);
  ASSERT_EQ(store_text(top), text_of(oracle, oracle_top));
  expect_cleared_after(top);
}

// A random value of `length` digits whose nines gather in runs that end at
// limb borders and at the top, where a carry must ripple furthest.
std::vector<int32_t> digits_with_runs_of_nines(std::mt19937_64& random, int32_t length) {
  std::vector<int32_t> digits(length);
  for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
  const int32_t runs = 1 + static_cast<int32_t>(random() % 4);
  for (int32_t r = 0; r < runs; ++r) {
    const int32_t run_end = r == 0 ? length : static_cast<int32_t>(random() % length / LIMB_DIGITS * LIMB_DIGITS);
    const int32_t run_length = 1 + static_cast<int32_t>(random() % (uint64_t{3} * LIMB_DIGITS));
    for (int32_t k = std::max(0, run_end - run_length); k < run_end; ++k) digits[k] = 9;
  }
  if (random() % 3 == 0) std::fill(digits.begin(), digits.end(), 9);
  return digits;
}

// A factor of up to MAX_FACTOR built from multipliers the oracle can apply.
std::vector<int32_t> random_multipliers(std::mt19937_64& random) {
  std::vector<int32_t> multipliers;
  uint64_t factor = 1;
  for (;;) {
    const int32_t bits = 1 + static_cast<int32_t>(random() % 27);
    const auto m = static_cast<int32_t>(1 + random() % (uint64_t{1} << bits));
    if (factor > MAX_FACTOR / static_cast<uint64_t>(m)) break;
    factor *= static_cast<uint64_t>(m);
    multipliers.push_back(m);
  }
  return multipliers;
}

TEST_F(EngineTest, RandomStoresWithRunsOfNines) {
  std::mt19937_64 random(20261216);
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t length = 1 + static_cast<int32_t>(trial < 2000 ? random() % 40 : random() % 3000);
    const std::vector<int32_t> digits = digits_with_runs_of_nines(random, length);
    std::copy(digits.begin(), digits.end(), digit_store);
    std::fill(oracle.begin(), oracle.end(), 0);
    std::copy(digits.begin(), digits.end(), oracle.begin());
    int32_t oracle_top = length - 1;
    while (oracle_top > 0 && oracle[oracle_top] == 0) --oracle_top;
    if (oracle[oracle_top] == 0) digit_store[0] = oracle[0] = 1;  // the store always holds at least 1
    const int32_t start_top = oracle_top;

    std::vector<uint64_t> factors;
    const int factor_count = 1 + static_cast<int>(random() % SWEEP_FACTORS);
    for (int f = 0; f < factor_count; ++f) {
      uint64_t factor = 1;
      for (int32_t m : random_multipliers(random)) {
        oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
        factor *= static_cast<uint64_t>(m);
      }
      factors.push_back(factor);
    }
    const int32_t top = multiply_by(factors, start_top);
    ASSERT_EQ(top, oracle_top) << "trial " << trial;
    ASSERT_EQ(store_text(top), text_of(oracle, oracle_top)) << "trial " << trial;
    expect_cleared_after(top);
  }
}

TEST_F(EngineTest, LargestFactorsOnAllNines) {
  // 10^k - 1 times the largest factors: every stage carries its largest
  // possible value into fresh limbs.
  for (int32_t length = 1; length <= 3 * LIMB_DIGITS + 1; ++length) {
    std::fill(digit_store, digit_store + length, 9);
    std::fill(oracle.begin(), oracle.end(), 0);
    std::fill(oracle.begin(), oracle.begin() + length, 9);
    int32_t oracle_top = length - 1;
    static_assert(uint64_t{2} * 43 * 649849 * 3300721 == MAX_FACTOR - 1);
    uint64_t factors[SWEEP_FACTORS];
    std::fill(factors, factors + SWEEP_FACTORS, MAX_FACTOR - 1);
    for (int f = 0; f < SWEEP_FACTORS; ++f) {
      for (int32_t m : {2, 43, 649849, 3300721}) oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
    }
    const int32_t top = multiply_by(factors, length - 1);
    ASSERT_EQ(top, oracle_top) << "length " << length;
    ASSERT_EQ(store_text(top), text_of(oracle, oracle_top)) << "length " << length;
    expect_cleared_after(top);
  }
}

}  // namespace
