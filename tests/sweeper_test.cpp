// Both sweeps against the straightforward pass: every result must match digit
// for digit, with the same `top`. Each test runs once per sweeper; the vector
// sweeper's runs are skipped, with the reason, where it cannot run.
#include "store/sweeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dialogue/factorial_run.h"
#include "each_engine.h"
#include "plain_pass.h"
#include "run/first_stride.h"
#include "store/digit_store.h"
#include "store_readback.h"
#ifdef FACTORIAL_SIMD
#include "kernel/x86/vector_sweep.h"
#endif

namespace {

// The largest multiplier the oracle takes.
constexpr int32_t ORACLE_MAX_MULTIPLIER = 214'748'364;

// The segment borders of a vector sweep of a value with `top`; none where the
// vector sweep is not built.
std::vector<int32_t> segment_borders(int32_t top) {
  std::vector<int32_t> borders;
#ifdef FACTORIAL_SIMD
  const int32_t segment = vector_segment_digits(top);
  for (int32_t s = 1; s < VECTOR_SEGMENTS; ++s) borders.push_back(s * segment);
#else
  (void)top;
#endif
  return borders;
}

class SweeperTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "portable") {
      sweep = &PORTABLE_SWEEPER;
      largest_factor_multipliers = {2, 43, 649849, 3300721};
      static_assert(uint64_t{2} * 43 * 649849 * 3300721 == PORTABLE_SWEEP_MAX_FACTOR - 1);
    } else {
      sweep = vector_sweeper();
#ifdef FACTORIAL_SIMD
      if (sweep == nullptr) GTEST_SKIP() << "this processor lacks one of " << FEATURE_NAMES(VECTOR_SWEEP_FEATURES);
      static_assert(VECTOR_MAX_FACTOR <= ORACLE_MAX_MULTIPLIER);
      largest_factor_multipliers = {static_cast<int32_t>(VECTOR_MAX_FACTOR)};
#else
      GTEST_SKIP() << no_vector_code_reason();
#endif
    }
    oracle.assign(200'000, 0);
  }

  const sweeper* sweep = nullptr;
  std::vector<int32_t> largest_factor_multipliers;  // their product: the largest factor the oracle can check
  std::vector<int32_t> oracle;
};

TEST_P(SweeperTest, EveryFactorialUpTo300) {
  oracle[0] = 1;
  int32_t oracle_top = 0;
  for (int32_t n = 1; n <= 300; ++n) {
    oracle_top = oracle_multiply_by(oracle.data(), n, oracle_top);
    reset_to_one();
    const int32_t top = multiply_through(*sweep, 1, n, 0);
    ASSERT_EQ(top, oracle_top) << "n = " << n;
    ASSERT_EQ(store_text(top), digits_text(oracle.data(), oracle_top)) << "n = " << n;
    expect_cleared_after(top);
  }
}

TEST_P(SweeperTest, TwentyThousandInProgressBlocks) {
  oracle[0] = 1;
  int32_t oracle_top = 0;
  for (int32_t m = 1; m <= 20000; ++m) oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
  reset_to_one();
  int32_t top = multiply_through(*sweep, 1, 9999, 0);
  top = multiply_through(*sweep, 10000, 19999, top);
  top = multiply_through(*sweep, 20000, 20000, top);
  ASSERT_EQ(top, oracle_top);
  ASSERT_EQ(store_text(top), digits_text(oracle.data(), oracle_top));
  expect_cleared_after(top);
}

// A random value of `length` digits with runs of 9s where a carry must ripple
// furthest: across limb borders, across each of `borders`, and up to the top.
std::vector<int32_t> digits_with_runs_of_nines(std::mt19937_64& random, int32_t length,
                                               const std::vector<int32_t>& borders) {
  std::vector<int32_t> digits(length);
  for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
  auto nines_around = [&](int32_t border) {
    const auto below = static_cast<int32_t>(random() % 20);
    const auto above = static_cast<int32_t>(random() % 4 == 0 ? length : random() % 20);
    for (int32_t k = std::max(0, border - below); k < std::min(length, border + above); ++k) digits[k] = 9;
  };
  nines_around(length);
  for (int32_t border : borders) nines_around(border);
  for (int32_t limb_digits : {PORTABLE_SWEEP_LIMB_DIGITS, 8})
    nines_around(static_cast<int32_t>(random() % length) / limb_digits * limb_digits);
  if (random() % 5 == 0) std::fill(digits.begin(), digits.end(), 9);
  return digits;
}

// Multipliers the oracle can apply whose product is at most `limit`.
std::vector<int32_t> random_multipliers(std::mt19937_64& random, uint64_t limit) {
  std::vector<int32_t> multipliers;
  uint64_t factor = 1;
  for (;;) {
    const int32_t bits = 1 + static_cast<int32_t>(random() % 27);
    const auto m = static_cast<int32_t>(1 + random() % (uint64_t{1} << bits));
    if (factor > limit / static_cast<uint64_t>(m)) break;
    factor *= static_cast<uint64_t>(m);
    multipliers.push_back(m);
  }
  return multipliers;
}

TEST_P(SweeperTest, RandomStoresWithRunsOfNines) {
  std::mt19937_64 random(20261216);
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t length = 1 + static_cast<int32_t>(trial < 2000 ? random() % 130 : random() % 3000);
    const std::vector<int32_t> digits = digits_with_runs_of_nines(random, length, segment_borders(length - 1));
    std::copy(digits.begin(), digits.end(), digit_store);
    std::fill(oracle.begin(), oracle.end(), 0);
    std::copy(digits.begin(), digits.end(), oracle.begin());
    int32_t oracle_top = length - 1;
    while (oracle_top > 0 && oracle[oracle_top] == 0) --oracle_top;
    if (oracle[oracle_top] == 0) digit_store[0] = oracle[0] = 1;  // the store always holds at least 1
    const int32_t start_top = oracle_top;

    std::vector<uint64_t> factors;
    const auto factor_count = 1 + static_cast<int32_t>(random() % sweep->factors_per_sweep);
    for (int32_t f = 0; f < factor_count; ++f) {
      uint64_t factor = 1;
      for (int32_t m : random_multipliers(random, sweep->max_factor)) {
        oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
        factor *= static_cast<uint64_t>(m);
      }
      factors.push_back(factor);
    }
    const int32_t top = sweep->multiply_by(factors, start_top);
    ASSERT_EQ(top, oracle_top) << "trial " << trial;
    ASSERT_EQ(store_text(top), digits_text(oracle.data(), oracle_top)) << "trial " << trial;
    expect_cleared_after(top);
  }
}

TEST_P(SweeperTest, LargestFactorsOnAllNines) {
  // 10^k - 1 times the largest factors, in a full sweep: every stage carries
  // its largest possible value, and every segment's high part ripples through
  // the next segment.
  for (int32_t length = 1; length <= 200; ++length) {
    std::fill(digit_store, digit_store + length, 9);
    std::fill(oracle.begin(), oracle.end(), 0);
    std::fill(oracle.begin(), oracle.begin() + length, 9);
    int32_t oracle_top = length - 1;
    uint64_t largest_factor = 1;
    for (int32_t m : largest_factor_multipliers) largest_factor *= static_cast<uint64_t>(m);
    const std::vector<uint64_t> factors(sweep->factors_per_sweep, largest_factor);
    for (int32_t f = 0; f < sweep->factors_per_sweep; ++f) {
      for (int32_t m : largest_factor_multipliers) oracle_top = oracle_multiply_by(oracle.data(), m, oracle_top);
    }
    const int32_t top = sweep->multiply_by(factors, length - 1);
    ASSERT_EQ(top, oracle_top) << "length " << length;
    ASSERT_EQ(store_text(top), digits_text(oracle.data(), oracle_top)) << "length " << length;
    expect_cleared_after(top);
  }
}

// The sweep's factor 2, as the store's last-slot checks take it.
int32_t doubled(const sweeper& sweep, int32_t top) {
  const uint64_t two[] = {2};
  return sweep.multiply_by(std::span(two), top);
}

TEST_P(SweeperTest, ProductReachingTheLastSlotFits) {
  expect_product_reaching_the_last_slot(0, [this](int32_t top) { return doubled(*sweep, top); });
}

using SweeperDeathTest = SweeperTest;

TEST_P(SweeperDeathTest, ProductBeyondTheLastSlotStopsTheProgram) {
  expect_product_beyond_the_last_slot_stops(0, [this](int32_t top) { return doubled(*sweep, top); });
}

INSTANTIATE_TEST_SUITE_P(Engines, SweeperTest, ::testing::Values("portable", "vector"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Engines, SweeperDeathTest, ::testing::Values("portable", "vector"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
