#include "store/digit_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "check/result_check.h"
#include "dialogue/factorial_run.h"
#include "store_readback.h"

namespace {

// multiply_by takes a list of factors, so a single factor goes in as a list of one.
int32_t multiply_once(uint64_t factor, int32_t top) {
  const uint64_t factors[] = {factor};
  return multiply_by(factors, top);
}

// Each test starts from the value 1, as the main loop leaves the store, and
// clears what it wrote so that the next test finds the same.
class DigitStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_to_one(); }
  void TearDown() override { clear_through(top); }

  // Multiplies the held value by 1, 2, ..., n.
  void multiply_one_by_one(int32_t n) {
    for (int32_t m = 1; m <= n; ++m) top = multiply_once(m, top);
  }

  // Index of the leading digit, one less than the number of digits, and so 0 for the value 1.
  // TearDown clears by it, so a test has to store the result of its last sweep here.
  int32_t top = 0;
};

TEST_F(DigitStoreTest, SweepsFromOneGiveTheirProducts) {
  // Each case starts from 1 and applies its sweeps in turn, each sweep its
  // list of factors.
  const struct {
    const char* name;
    std::vector<std::vector<uint64_t>> sweeps;
    std::string digits;
  } cases[] = {
      {"no sweep: 1 is a single digit", {}, "1"},
      {"9 then 12 spill two fresh slots", {{9}, {12}}, "108"},
      {"a multiplier of eight digits spills fresh limbs", {{14842906}}, "14842906"},
      {"then one of seven", {{14842906}, {9999999}}, "148429045157094"},
      {"then the largest factor",
       {{14842906}, {9999999}, {PORTABLE_SWEEP_MAX_FACTOR}},
       "27380326091179835059428201930"},
      {"one sweep of several factors", {{12, 1, PORTABLE_SWEEP_MAX_FACTOR, 7}}, "15495265021915980"},
  };
  for (const auto& c : cases) {
    // The old digits are cleared while `top` still describes them; only then does it go back to 0.
    clear_through(top);
    reset_to_one();
    top = 0;
    for (const std::vector<uint64_t>& factors : c.sweeps) top = multiply_by(factors, top);
    EXPECT_EQ(store_text(top), c.digits) << c.name;
    EXPECT_EQ(top, static_cast<int32_t>(c.digits.size()) - 1) << c.name;
  }
}

TEST_F(DigitStoreTest, MultipliesByOneToFiveInTurn) {
  const struct {
    int32_t m;
    const char* digits;
    int32_t top;
  } steps[] = {{1, "1", 0}, {2, "2", 0}, {3, "6", 0}, {4, "24", 1}, {5, "120", 2}};
  for (const auto& step : steps) {
    top = multiply_once(step.m, top);
    EXPECT_EQ(store_text(top), step.digits) << "after multiplying by " << step.m;
    EXPECT_EQ(top, step.top) << "after multiplying by " << step.m;
  }
}

TEST_F(DigitStoreTest, TwentyFiveFactorial) {
  multiply_one_by_one(25);
  // The top is 25 because 25! has 26 digits; that it equals n is chance.
  EXPECT_EQ(top, 25);
  EXPECT_EQ(store_text(top), "15511210043330985984000000");
}

TEST_F(DigitStoreTest, ClearThenResetLeavesExactlyOne) {
  multiply_one_by_one(25);
  clear_through(top);
  reset_to_one();
  top = 0;
  EXPECT_EQ(store_text(0), "1");
  // store_text(0) shows slot 0 alone. The digits of 25! lay in slots 0 to 25, so this covers the
  // rest of them and a few slots beyond.
  for (int32_t k = 1; k <= 30; ++k) EXPECT_EQ(digit_store[k], 0) << "slot " << k;
}

// Trailing zeros of n! by Legendre's formula: the number of factors 5.
int32_t legendre_trailing_zeros(int32_t n) {
  int32_t zeros = 0;
  // A multiple of 25 holds a second factor 5 and is counted again at power 25, and so on: n = 1000
  // gives 200 + 40 + 8 + 1 = 249.
  for (int32_t power = 5; power <= n; power *= 5) zeros += n / power;
  return zeros;
}

int32_t trailing_zeros(const std::string& digits) {
  // For "120" the last digit other than 0 is at index 1, which gives 3 - 1 - 1 = 1.
  return static_cast<int32_t>(digits.size() - 1 - digits.find_last_not_of('0'));
}

int32_t digit_sum(const std::string& digits) {
  return std::accumulate(digits.begin(), digits.end(), 0, [](int32_t sum, char c) { return sum + (c - '0'); });
}

TEST_F(DigitStoreTest, EveryFactorialUpTo3000HasItsKnownLengthAndTrailingZeros) {
  // Past 20 the digit count comes from Stirling's series: every step of it
  // up to 3000 is checked against n!'s digits.
  for (int32_t n = 1; n <= 3000; ++n) {
    // The store holds (n - 1)! here, so one sweep for each n is enough.
    top = multiply_once(n, top);
    const std::string digits = store_text(top);
    EXPECT_EQ(static_cast<int64_t>(digits.size()), factorial_digit_count(n)) << "n = " << n;
    EXPECT_EQ(trailing_zeros(digits), legendre_trailing_zeros(n)) << "n = " << n;
  }
}

TEST_F(DigitStoreTest, KnownDigitSums) {
  multiply_one_by_one(100);
  EXPECT_EQ(digit_sum(store_text(top)), 648);
  // Goes on from the 100! already held.
  for (int32_t m = 101; m <= 1000; ++m) top = multiply_once(m, top);
  const std::string digits = store_text(top);
  EXPECT_EQ(digits.size(), 2568u);
  EXPECT_EQ(digit_sum(digits), 10539);
  EXPECT_EQ(trailing_zeros(digits), 249);
}

TEST(DigitCountTest, LongFactorialsHaveTheirKnownLengths) {
  const struct {
    int32_t n;
    int64_t digits;
  } known[] = {{0, 1},
               {1, 1},
               {20, 19},
               {21, 20},
               {25, 26},
               {10'000, 35'660},
               {100'000, 456'574},
               {1'000'000, 5'565'709},
               {10'000'000, 65'657'060}};
  for (const auto& [n, digits] : known) EXPECT_EQ(factorial_digit_count(n), digits) << "n = " << n;
}

TEST(DigitCountTest, NaturalLogAgreesWithTheMathsLibrary) {
  for (const long double x : {1.0L, 1.5L, 2.0L, 3.0L, 10.0L, 1e6L, 14'842'906.0L, 14'842'907.0L, 2.4e18L}) {
    // The maths library's logarithm is no nearer than long double's precision.
    const long double relative = std::max(1e-17L, 2 * std::numeric_limits<long double>::epsilon());
    EXPECT_NEAR(static_cast<double>(natural_log(static_cast<log_real>(x))), std::log(x),
                relative * std::log(x) + 1e-19L)
        << "x = " << x;
  }
}

// A logarithm as a long double, whatever type it was taken in.
long double as_long_double(const double_double& x) { return static_cast<long double>(x.hi) + x.lo; }
template <typename real>
long double as_long_double(real x) {
  return static_cast<long double>(x);
}

// The pair of doubles (double_double.h) that the digit counts are taken in
// where long double is a double, against the type this target takes them
// in: the same count and the same logarithm within their errors, over every
// n up to 30000, n at every power of ten and either side of it, and a spread
// of n up to one past the largest.
TEST(DigitCountTest, APairOfDoublesGivesTheSameCounts) {
  if (FLT_EVAL_METHOD != 0) {
    GTEST_SKIP() << "this target evaluates doubles in wider registers (x87), where a pair of doubles is not exact;"
                    " it takes the digit counts in long double";
  }
  std::vector<int64_t> sizes;
  for (int64_t n = 0; n <= 30'000; ++n) sizes.push_back(n);
  for (int64_t power = 100'000; power <= 10'000'000; power *= 10)
    sizes.insert(sizes.end(), {power - 1, power, power + 1});
  for (int64_t n = 30'001; n <= N_MAX + 1; n += 7'919) sizes.push_back(n);
  sizes.insert(sizes.end(), {N_MAX - 1, N_MAX, N_MAX + 1});
  for (const int64_t n : sizes) {
    const long double difference =
        as_long_double(log10_factorial<double_double>(n)) - as_long_double(log10_factorial(n));
    EXPECT_NEAR(static_cast<double>(difference), 0, 1e-9) << "n = " << n;
    EXPECT_EQ(factorial_digit_count<double_double>(n), factorial_digit_count(n)) << "n = " << n;
  }
}

TEST(CapacityTest, LargestRequestFitsAndTheNextDoesNot) {
  // The step from one n to the next adds seven digits here, so the count passes over 100'000'000
  // without meeting it.
  EXPECT_EQ(factorial_digit_count(14842906), 99'999'994);
  EXPECT_EQ(factorial_digit_count(14842907), 100'000'001);
  EXPECT_EQ(N_MAX, 14842906);
  // These two tie N_MAX to the capacity: a change to one that leaves the other behind fails here.
  EXPECT_LE(factorial_digit_count(N_MAX), DIGIT_CAPACITY);
  EXPECT_GT(factorial_digit_count(N_MAX + 1), DIGIT_CAPACITY);
}

TEST(ClearStoreTest, ClearsEverySlotAPassWroteWhateverTheTop) {
  // A pass wrote 1000 slots; a faulty run then reported a `top` of 9.
  std::fill(digit_store, digit_store + 1000, 7);
  // end_pass is told how many slots were written and returns the top, the last of them.
  ASSERT_EQ(end_pass(1000), 999);
  // With the wrong top, slots 10 to 999 are outside the range named here, so clear_store has to
  // know the width of the pass by itself.
  clear_through(9);
  clear_store();
  EXPECT_TRUE(std::all_of(digit_store, digit_store + 1001, [](int32_t digit) { return digit == 0; }));
}

}  // namespace
