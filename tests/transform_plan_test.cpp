// The plan against tables of sizes and the plans they give, with thresholds
// of the tests' own (not an engine's, which `make tune` may move): each
// decision on both sides of its border. The products that follow the plans
// are checked in transform_test.cpp and long_multiply_test.cpp.
#include "transform/transform_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/transform_kernel.h"

namespace {

constexpr plan_thresholds THRESHOLDS = {
    .schoolbook_limbs = 128,
    .two_prime_coefficients = NTT_LARGEST,
    .whole_store_cost_percent = 100,
    .fewest_sweeps_for_transform = 2,
    .smallest_kernel_log = 5,
};
static_assert(thresholds_hold(THRESHOLDS));

// Lower thresholds: the schoolbook below 64 limbs, two primes up to 4096
// coefficients, short stores whole at no more than 0.8 of the pass's
// counted cost, and the portable loops below 2^7 points.
constexpr plan_thresholds LOWER = {
    .schoolbook_limbs = 64,
    .two_prime_coefficients = 4096,
    .whole_store_cost_percent = 80,
    .fewest_sweeps_for_transform = 3,
    .smallest_kernel_log = 7,
};
static_assert(thresholds_hold(LOWER));

std::string method_name(product_method method) {
  switch (method) {
    case product_method::schoolbook:
      return "schoolbook";
    case product_method::two_primes:
      return "two primes";
    case product_method::three_primes:
      return "three primes";
  }
  return "?";
}

TEST(TransformPlanTest, ProductsTakeTheMethodAndTransformTheirSizesGive) {
  // A split plan takes the product modulo z^n - 1 in n points and its
  // `lowest` lowest coefficients in 2^lowest_log; a whole one 2^log points.
  const struct {
    int32_t na, nb;
    const plan_thresholds& thresholds;
    int32_t room;
    product_method method;
    int32_t log;
    bool split;
    int32_t lowest, lowest_log;
  } cases[] = {
      // The schoolbook while the shorter operand has fewer than 128 limbs,
      // however long the other, unless its product passes the room it is
      // written to on its way: then 140069 coefficients of wide limbs, just
      // over 2^17.
      {1, 1, THRESHOLDS, INT32_MAX, product_method::schoolbook, 0, false, 0, 0},
      {127, 5000, THRESHOLDS, INT32_MAX, product_method::schoolbook, 0, false, 0, 0},
      {100, 200'000, THRESHOLDS, INT32_MAX, product_method::schoolbook, 0, false, 0, 0},
      {100, 200'000, THRESHOLDS, 2 * NTT_LARGEST, product_method::three_primes, 18, true, 8997, 14},
      // Two primes on narrow limbs: 255 coefficients in 2^8 points; 5120
      // just over 2^12, split with 1024 lowest ones, a quarter of it, but
      // not 5121; the longest shorter operand they take, NTT_MAX_TERMS.
      {128, 128, THRESHOLDS, INT32_MAX, product_method::two_primes, 8, false, 0, 0},
      {2560, 2561, THRESHOLDS, INT32_MAX, product_method::two_primes, 13, true, 1024, 11},
      {2561, 2561, THRESHOLDS, INT32_MAX, product_method::two_primes, 13, false, 0, 0},
      {NTT_MAX_TERMS, NTT_MAX_TERMS, THRESHOLDS, INT32_MAX, product_method::two_primes, 15, true, 3293, 13},
      // Three primes on wide limbs beyond: 9840 narrow limbs are 6888 wide
      // ones; 46811 are 32768, whose square fits 2^16 points, and 46812
      // are 32769, whose square passes it by one coefficient.
      {NTT_MAX_TERMS + 1, NTT_MAX_TERMS + 1, THRESHOLDS, INT32_MAX, product_method::three_primes, 14, false, 0, 0},
      {46811, 46811, THRESHOLDS, INT32_MAX, product_method::three_primes, 16, false, 0, 0},
      {46812, 46812, THRESHOLDS, INT32_MAX, product_method::three_primes, 17, true, 1, 1},
      // Lower thresholds move the borders.
      {100, 100, LOWER, INT32_MAX, product_method::two_primes, 8, false, 0, 0},
      {2560, 2561, LOWER, INT32_MAX, product_method::three_primes, 12, false, 0, 0},
  };
  for (const auto& c : cases) {
    const product_plan plan = plan_product(size_of_limbs(c.na), size_of_limbs(c.nb), c.thresholds, c.room);
    const std::string name = std::to_string(c.na) + " by " + std::to_string(c.nb);
    EXPECT_EQ(method_name(plan.method), method_name(c.method)) << name;
    if (c.method == product_method::schoolbook) continue;
    EXPECT_EQ(plan.convolution.log, c.log) << name;
    EXPECT_EQ(plan.convolution.split, c.split) << name;
    EXPECT_EQ(plan.convolution.lowest, c.lowest) << name;
    if (c.split) {
      EXPECT_EQ(plan.convolution.lowest_log, c.lowest_log) << name;
    }
  }
}

TEST(TransformPlanTest, ANumberInDigitsTakesTheWideLimbsItsDigitsFill) {
  // 1240730 digits are 124073 wide limbs, one fewer than their 177248
  // narrow limbs fill: times 10000 narrow limbs (7000 wide), the product
  // fits 2^17 points from the digits and passes them by one coefficient
  // from the narrow limbs.
  const product_plan from_digits = plan_product(size_of_digits(1'240'730), size_of_limbs(10'000), THRESHOLDS);
  EXPECT_EQ(method_name(from_digits.method), method_name(product_method::three_primes));
  EXPECT_EQ(from_digits.convolution.log, 17);
  EXPECT_FALSE(from_digits.convolution.split);
  const product_plan from_limbs = plan_product(size_of_limbs(177'248), size_of_limbs(10'000), THRESHOLDS);
  EXPECT_TRUE(from_limbs.convolution.split);
  EXPECT_EQ(from_limbs.convolution.lowest, 1);
}

TEST(TransformPlanTest, StorePassesTakeTheStoreWholeOrInChunks) {
  constexpr int32_t FACTOR = LONG_FACTOR_MAX_WIDE;
  constexpr int32_t CHUNK = LONG_LARGEST - FACTOR + 1;  // what the longest factor leaves of 2^22 points
  const struct {
    int32_t store_digits, factor;
    const plan_thresholds& thresholds;
    bool whole;
    int32_t log, chunk, lowest;
  } cases[] = {
      // A store of 1000 limbs times a factor of 700 wide limbs, 1000 narrow
      // ones: whole on two primes, 2047 coefficients in 2^11 points, counted
      // at 0.85 of the pass's cost, two chunks that pass 2^10 points by 25
      // coefficients; so whole up to 100 hundredths, not up to 80.
      {1000 * NTT_LIMB_DIGITS, 700, THRESHOLDS, true, 0, 0, 0},
      {1000 * NTT_LIMB_DIGITS, 700, LOWER, false, 10, 350, 25},
      // Whole where the product takes schoolbook columns (a factor of 100
      // narrow limbs), as long as the store is short: at most seven times
      // the factor and a limb.
      {700 * NTT_LIMB_DIGITS, 70, THRESHOLDS, true, 0, 0, 0},
      {1000 * NTT_LIMB_DIGITS, 70, THRESHOLDS, false, 8, 187, 0},
      // Never whole on three primes, where the factor's 10000 narrow limbs
      // pass those that two take.
      {10'000 * NTT_LIMB_DIGITS, 7000, THRESHOLDS, false, 14, 9385, 0},
      // A product that passes 2^16 points by far less than the quarter the
      // coefficients past a transform take.
      {100'000 * LONG_LIMB_DIGITS, 20'000, THRESHOLDS, false, 16, 50'000, 4463},
      // The longest factor: two chunks within 2^22 points, and two that
      // pass it by three coefficients where two and a few limbs more would
      // take three.
      {(2 * CHUNK - 5) * LONG_LIMB_DIGITS, FACTOR, THRESHOLDS, false, 22, CHUNK, 0},
      {(2 * CHUNK + 5) * LONG_LIMB_DIGITS, FACTOR, THRESHOLDS, false, 22, CHUNK + 3, 3},
      // A product of 2^22 + 2^19 coefficients taken whole, its lowest 2^19
      // past the longest transform.
      {(LONG_LARGEST + (1 << 19) + 1 - 2'100'000) * LONG_LIMB_DIGITS, 2'100'000, THRESHOLDS, false, 22,
       LONG_LARGEST + (1 << 19) + 1 - 2'100'000, 1 << 19},
  };
  for (const auto& c : cases) {
    const store_pass_plan plan = plan_store_pass(size_of_digits(c.store_digits), c.factor, c.thresholds);
    const std::string name = std::to_string(c.store_digits) + " digits by " + std::to_string(c.factor);
    EXPECT_EQ(plan.whole, c.whole) << name;
    if (c.whole) continue;
    EXPECT_EQ(plan.chunking.log, c.log) << name;
    EXPECT_EQ(plan.chunking.chunk, c.chunk) << name;
    EXPECT_EQ(plan.chunking.past.lowest, c.lowest) << name;
  }
}

TEST(TransformPlanTest, DoublingPassesShareTheStoresSpectrumWhereItCostsLess) {
  const struct {
    int32_t store, coefficients;
    int32_t log, of_product, of_pass;
  } cases[] = {
      // S * b within 2^17 points, S * S * b within 2^18.
      {100'000, 114'285, 17, 0, 0},
      // S * b a third over 2^17: the product and the pass are cheaper apart.
      {100'000, 164'285, 0, 0, 0},
      // Both products just over their transforms, their lowest coefficients
      // apart, as 10^6's last stride has them.
      {263'235, 306'091, 18, 306'091 - (1 << 18), 263'235 + 306'091 - (1 << 19)},
      // S * b within the kernels' transforms; b longer than the transform of
      // S * b that would pass 2^17 by a few coefficients.
      {2000, 2429, 0, 0, 0},
      {10, 131'082, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const shared_spectrum_plan plan = plan_shared_spectrum(c.store, c.coefficients);
    const std::string name = std::to_string(c.store) + " and " + std::to_string(c.coefficients);
    EXPECT_EQ(plan.log, c.log) << name;
    EXPECT_EQ(plan.of_product.lowest, c.of_product) << name;
    EXPECT_EQ(plan.of_pass.lowest, c.of_pass) << name;
  }
}

TEST(TransformPlanTest, EachEnginesThresholdsChooseItsSweepsAndLoops) {
  EXPECT_EQ(most_first_stride_sweeps(THRESHOLDS), 1);
  EXPECT_EQ(most_first_stride_sweeps(LOWER), 2);
  // A kernel of its own, so that a choice of the portable loops shows.
  const transform_kernel kernel = PORTABLE_KERNEL;
  const struct {
    const plan_thresholds& thresholds;
    int32_t log;
    bool kernels_loops;
  } cases[] = {{THRESHOLDS, 4, false},
               {THRESHOLDS, 5, true},
               {THRESHOLDS, LONG_ROW_LOG, true},
               {LOWER, 6, false},
               {LOWER, 7, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(&loops_for({kernel, c.thresholds}, c.log) == &kernel, c.kernels_loops) << "2^" << c.log << " points";
  }
}

}  // namespace
