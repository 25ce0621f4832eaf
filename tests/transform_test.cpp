// The transform multiply of the store against a plain long multiplication,
// and the block product against multiplying one multiplier at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dialogue/factorial_run.h"
#include "each_engine.h"
#include "kernel/transform_kernel.h"
#include "limb_numbers.h"
#include "multiply/block_product.h"
#include "multiply/limb_factor.h"
#include "store/digit_store.h"
#include "store_readback.h"
#include "transform/limb_product.h"
#include "transform/long_ntt.h"
#include "transform/ntt.h"
#include "transform/store_pass.h"
#include "transform/transform_plan.h"

namespace {

// Puts `digits` in the store and returns their `top`.
int32_t load_store(const digits_t& digits) {
  std::copy(digits.begin(), digits.end(), digit_store);
  return static_cast<int32_t>(digits.size()) - 1;
}

digits_t store_digits(int32_t top) {
  digits_t digits(digit_store, digit_store + top + 1);
  return digits;
}

// A random number of `count` digits whose top digit is not 0, with runs of
// 9s where carries ripple furthest: at limb borders, around `borders`, and to
// the top.
digits_t random_digits(std::mt19937_64& random, int32_t count, const std::vector<int32_t>& borders) {
  digits_t digits(count);
  for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
  auto nines = [&](int32_t from, int32_t to) {
    for (int32_t k = std::max(0, from); k < std::min(count, to); ++k) digits[k] = 9;
  };
  nines(count - static_cast<int32_t>(random() % 30), count);
  for (int32_t border : borders) nines(border - static_cast<int32_t>(random() % 30), border + 3);
  if (random() % 6 == 0) nines(0, count);
  if (digits.back() == 0) digits.back() = 1;
  return digits;
}

// Multiplies the store holding `store` by `factor` through the transform
// and checks every digit and `top` against the long multiplication.
void expect_transform_product(const transform_engine& engine, const digits_t& store, const limbs_t& factor,
                              const std::string& name) {
  const int32_t top = load_store(store);
  wide_limbs_t wide = wide_of(factor);
  const int32_t new_top = multiply_store_by(engine, wide.data(), static_cast<int32_t>(wide.size()), top);
  const digits_t expected = digits_of(long_multiply(limbs_of(store), factor));
  ASSERT_EQ(new_top + 1, static_cast<int32_t>(expected.size())) << name;
  ASSERT_EQ(store_digits(new_top), expected) << name;
  expect_cleared_after(new_top);
}

class TransformMultiplyTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(TransformMultiplyTest);

TEST_P(TransformMultiplyTest, RandomOperands) {
  std::mt19937_64 random(20261216);
  for (int trial = 0; trial < 400; ++trial) {
    const auto count = static_cast<int32_t>(1 + random() % 300);
    const auto store_length = static_cast<int32_t>(1 + random() % 20000);
    const digits_t store = random_digits(random, store_length, {});
    expect_transform_product(engine->transform, store, random_limbs(random, count), "trial " + std::to_string(trial));
  }
}

TEST_P(TransformMultiplyTest, StoresAtAndAroundChunkBorders) {
  // Factors of 1 to 300 narrow limbs, stores of one to three chunks of the
  // store pass and a wide limb either side of each border, and stores that
  // end at, just inside and just past a wide limb.
  std::mt19937_64 random(7);
  for (int32_t count : {1, 2, 3, 5, 31, 32, 33, 64, 127, 128, 129, 300}) {
    const limbs_t factor = random_limbs(random, count);
    const auto wide = static_cast<int32_t>(wide_of(factor).size());
    std::vector<int32_t> store_digits = {count * NTT_LIMB_DIGITS, (count + 1) * NTT_LIMB_DIGITS,
                                         (count + 2) * NTT_LIMB_DIGITS};
    for (int32_t chunks = 1; chunks <= 3; ++chunks) {
      const int32_t chunk = chunk_digits_for((count + 1 + chunks * 4 * count) * NTT_LIMB_DIGITS, wide);
      for (int32_t delta : {-1, 0, 1}) store_digits.push_back(chunks * chunk + delta * LONG_LIMB_DIGITS);
    }
    for (int32_t digits : store_digits) {
      for (int32_t extra_digits : {-9, -1, 0}) {
        const int32_t length = digits + extra_digits;
        if (length < 1) continue;
        const int32_t chunk = chunk_digits_for(length - 1, wide);
        std::vector<int32_t> borders;
        for (int32_t border = chunk; border < length; border += chunk) borders.push_back(border);
        const std::string name = "count " + std::to_string(count) + ", store digits " + std::to_string(length);
        expect_transform_product(engine->transform, random_digits(random, length, borders), factor, name);
      }
    }
  }
}

TEST_P(TransformMultiplyTest, AllNines) {
  // (10^L - 1) * (10^(7c) - 1): every coefficient at its largest, and a borrow
  // of the whole length.
  for (int32_t count : {1, 2, 50, 129}) {
    const limbs_t factor(count, NTT_LIMB_BASE - 1);
    for (int32_t length : {1, 7, 8, 7 * count, 7 * count + 1, 5000, 5001}) {
      expect_transform_product(engine->transform, digits_t(length, 9), factor,
                               "count " + std::to_string(count) + ", length " + std::to_string(length));
    }
  }
}

TEST_P(TransformMultiplyTest, CarriesRippleThroughNinesIntoFreshSlots) {
  // 99...95 times 2 ripples the carry through every 9 into a fresh slot; the
  // same through chunk borders when the factor has more limbs.
  for (int32_t length : {2, 6, 7, 8, 3000, 20000}) {
    digits_t store(length, 9);
    store[0] = 5;
    expect_transform_product(engine->transform, store, {2}, "times 2, length " + std::to_string(length));
    limbs_t factor(40, 0);
    factor[0] = 2;
    factor.back() = 1;
    expect_transform_product(engine->transform, store, factor, "times 10^273 + 2, length " + std::to_string(length));
  }
}

// The transforms against their definition, below and above the size where
// the vector kernels take over and the sizes of the long transform
// (long_ntt.h, whose transforms up to NTT_LARGEST points are ntt.h's), for
// every prime: a wrong twiddle or order shows at the point it spoils.
class TransformDefinitionTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(TransformDefinitionTest);

// Where `engine`'s forward transform of 2^log points puts frequency k: its
// bit reversal up to 2^LONG_ROW_LOG points; beyond, row bit_reversed(k % R)
// of R rows, place bit_reversed(k / R) of 2^LONG_ROW_LOG; each place in a
// transform of the kernel's loops (from the engine's smallest_kernel_log on)
// moved within its block as the kernel's order says.
int32_t spectrum_place(const transform_engine& engine, int32_t k, int32_t log) {
  const auto in_row = [&engine](int32_t place, int32_t row_log) {
    return row_log < engine.thresholds.smallest_kernel_log ? place : engine.kernel.spectrum_place(place);
  };
  if (log <= LONG_ROW_LOG) return in_row(static_cast<int32_t>(bit_reversed(k, log)), log);
  const int32_t rows_log = log - LONG_ROW_LOG;
  const auto row = static_cast<int32_t>(bit_reversed(k & ((1 << rows_log) - 1), rows_log));
  return row * (1 << LONG_ROW_LOG) +
         in_row(static_cast<int32_t>(bit_reversed(k >> rows_log, LONG_ROW_LOG)), LONG_ROW_LOG);
}

TEST_P(TransformDefinitionTest, ForwardEvaluatesAtThePowersOfTheRoot) {
  // Every frequency up to 2^10 points; beyond, the first and last ones,
  // those next to a row's border and a few at random.
  std::mt19937_64 random(316);
  std::vector<int32_t> logs = {
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, NTT_LARGEST_LOG + 1, NTT_LARGEST_LOG + 3, LONG_LARGEST_LOG};
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const uint64_t p = NTT_PRIMES[prime];
    for (int32_t log : logs) {
      const int32_t n = int32_t{1} << log;
      std::vector<uint32_t> operand(n);
      for (uint32_t& value : operand) value = static_cast<uint32_t>(random() % p);
      std::vector<uint32_t> spectrum = operand;
      long_forward_transform(engine->transform, spectrum.data(), log, prime);
      std::vector<int32_t> frequencies;
      if (log <= 10) {
        for (int32_t k = 0; k < n; ++k) frequencies.push_back(k);
      } else {
        frequencies = {0, 1, 2, (1 << (log - NTT_LARGEST_LOG)) + 1, n / 2 + 3, n - 1};
        for (int k = 0; k < 4; ++k) frequencies.push_back(static_cast<int32_t>(random() % n));
      }
      // The root of order n, from the prime's generator.
      const uint64_t root = power_mod(NTT_GENERATORS[prime], (p - 1) >> log, p);
      for (int32_t k : frequencies) {
        const uint64_t point = power_mod(root, static_cast<uint64_t>(k), p);
        uint64_t value = 0;  // the operand's polynomial at the point, by Horner's rule
        for (int32_t i = n; i-- > 0;) value = (value * point + operand[i]) % p;
        ASSERT_EQ(spectrum[spectrum_place(engine->transform, k, log)], value)
            << "prime " << prime << ", 2^" << log << " points, k = " << k;
      }
    }
  }
}

TEST_P(TransformDefinitionTest, InverseOfTheProductWithOneGivesTheOperandBack) {
  std::mt19937_64 random(317);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    for (int32_t log = 1; log <= LONG_LARGEST_LOG; ++log) {
      const int32_t n = int32_t{1} << log;
      std::vector<uint32_t> operand(n);
      for (uint32_t& value : operand) value = static_cast<uint32_t>(random() % NTT_PRIMES[prime]);
      std::vector<uint32_t> one(n, 0);
      one[0] = 1;
      long_prepare_factor(engine->transform, one.data(), 1, log, prime);
      std::vector<uint32_t> values = operand;
      long_forward_transform(engine->transform, values.data(), log, prime);
      long_inverse_transform_of_product(engine->transform, values.data(), one.data(), log, prime);
      ASSERT_EQ(values, operand) << "prime " << prime << ", 2^" << log << " points";
    }
  }
}

class MultiplyLimbsTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(MultiplyLimbsTest);

TEST_P(MultiplyLimbsTest, MatchesLongMultiplicationInEitherOrder) {
  // Lengths on both sides of the schoolbook's limit (128 limbs in the
  // shorter operand) and products on both sides of a carry piece's border
  // (1024 limbs), of one and of several pieces; the schoolbook's groups of
  // four rows alone, and with the columns where a group has only some of its
  // terms on both sides of a piece's border (8 by 1019). Products just above
  // 4096 coefficients take the cyclic product and its lowest coefficients
  // apart: up to 1024 of them (2560 by 2561) but not 1025 (2561 by 2561), with
  // an operand longer than the cyclic product (4150 by 130) and one shorter
  // than the lowest coefficients (130 by 4100).
  const struct {
    int32_t na, nb;
  } lengths[] = {{1, 1},       {1, 1024},    {1, 1025},   {4, 4},      {8, 1019},   {127, 898},   {127, 899},
                 {127, 5000},  {128, 128},   {128, 897},  {128, 898},  {300, 3000}, {2048, 2049}, {2100, 2100},
                 {2560, 2561}, {2561, 2561}, {4150, 130}, {130, 4100}, {5000, 6000}};
  std::mt19937_64 random(1216);
  for (const auto& length : lengths) {
    const limbs_t a = random_limbs(random, length.na);
    const limbs_t b = random_limbs(random, length.nb);
    const limbs_t expected = long_multiply(a, b);
    limbs_t product(a.size() + b.size());
    for (const bool swapped : {false, true}) {
      const limbs_t& first = swapped ? b : a;
      const limbs_t& second = swapped ? a : b;
      product.resize(multiply_limbs(engine->transform, first.data(), static_cast<int32_t>(first.size()), second.data(),
                                    static_cast<int32_t>(second.size()), product.data()));
      EXPECT_EQ(product, expected) << first.size() << " by " << second.size() << " limbs";
      product.resize(a.size() + b.size());
    }
  }
}

TEST_P(MultiplyLimbsTest, SquaresMatchProductsOfTwoCopies) {
  // A square takes one spectrum for both operands; a product of two copies,
  // checked above, takes two. The lengths take the schoolbook, a transform,
  // the cyclic product with its lowest coefficients apart (2049, 2560) or
  // not (2561), and the long transform (45000).
  std::mt19937_64 random(1217);
  for (int32_t length : {1, 127, 128, 1000, 2049, 2560, 2561, 45000}) {
    const limbs_t a = random_limbs(random, length);
    const limbs_t copy(a.begin(), a.end());  // the same value in other limbs
    limbs_t square(2 * a.size());
    limbs_t product(2 * a.size());
    square.resize(multiply_limbs(engine->transform, a.data(), length, a.data(), length, square.data()));
    product.resize(multiply_limbs(engine->transform, a.data(), length, copy.data(), length, product.data()));
    EXPECT_EQ(square, product) << length << " limbs";
  }
}

// A number times a factor of up to LIMB_FACTOR_LIMIT, which the factor's
// two parts take limb by limb: all nines and a random number, times
// factors that are products of small ones, checked against those taken one
// at a time; 2^63 - 1 = 7^2 * 73 * 127 * 337 * 92737 * 649657 is the largest.
TEST(LimbFactorTest, MatchesItsFactorsOneAtATime) {
  const std::vector<std::vector<uint64_t>> factors = {{1},
                                                      {9'999'991},
                                                      {10'000'000},
                                                      {9'999'991, 9'999'973},
                                                      {16'777'213, 16'777'199},
                                                      {7, 7, 73, 127, 337, 92'737, 649'657}};
  std::mt19937_64 random(1230);
  for (const limbs_t& number : {limbs_t(40, NTT_LIMB_BASE - 1), random_limbs(random, 40)}) {
    for (const std::vector<uint64_t>& parts : factors) {
      uint64_t factor = 1;
      limbs_t expected = number;
      for (const uint64_t part : parts) {
        factor *= part;
        uint64_t carry = 0;
        for (uint32_t& limb : expected) {
          const uint64_t value = limb * part + carry;
          limb = static_cast<uint32_t>(value % NTT_LIMB_BASE);
          carry = value / NTT_LIMB_BASE;
        }
        for (; carry != 0; carry /= NTT_LIMB_BASE) expected.push_back(static_cast<uint32_t>(carry % NTT_LIMB_BASE));
      }
      ASSERT_LE(factor, LIMB_FACTOR_LIMIT);
      limbs_t product = number;
      product.resize(number.size() + 3);
      product.resize(
          static_cast<size_t>(multiply_limbs_by_factor(product.data(), static_cast<int32_t>(number.size()), factor)));
      EXPECT_EQ(product, expected) << "times " << factor;
    }
  }
}

class BlockProductTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(BlockProductTest);

TEST_P(BlockProductTest, MatchesOneMultiplierAtATime) {
  const struct {
    int32_t first, last;
  } blocks[] = {{1, 1},
                {1, 2},
                {1, 64},
                {5, 300},
                {1, 9999},
                {10000, 19999},
                {20000, 20000},
                {1000000, 1009999},
                {14840000, 14842906},
                {BLOCK_MULTIPLIER_LIMIT - 10000, BLOCK_MULTIPLIER_LIMIT - 1}};
  for (const auto& block : blocks) {
    EXPECT_EQ(block_product_of(engine->transform, block.first, block.last),
              product_one_at_a_time(block.first, block.last))
        << "block " << block.first << " to " << block.last;
  }
}

TEST_P(BlockProductTest, FactorialWithoutZerosHasTheSameDigitsAboveThem) {
  // Around the powers of 2 and 5, where the counts of the numbers prime to
  // 10 change; the longest first block; and a power of 2 whose exponent has
  // bits above every count's (4096! holds 2^3074 beyond its tens, and no
  // count is above 41).
  for (int32_t m :
       {1, 2, 3, 4, 5, 7, 8, 9, 10, 24, 25, 26, 124, 125, 128, 625, 3125, 4096, 6250, 9999, BLOCK_MAX_MULTIPLIERS}) {
    int32_t zeros = -1;
    const std::span<const uint32_t> without_zeros = factorial_without_zeros(engine->transform, m, zeros);
    const digits_t digits = digits_of({without_zeros.begin(), without_zeros.end()});
    EXPECT_NE(digits[0], 0) << m << "!";
    digits_t shifted(zeros, 0);
    shifted.insert(shifted.end(), digits.begin(), digits.end());
    EXPECT_EQ(shifted, digits_of(product_one_at_a_time(1, m))) << m << "!";
  }
}

TEST_P(BlockProductTest, LargestBlockOfTheLargestNumberTimesALongStore) {
  // A block of 10000 of the largest multipliers has about the longest
  // block product there is; the longest store that may be multiplied whole
  // times it, and a store of more than one chunk of the store pass.
  const int32_t first = N_MAX / PROGRESS_INTERVAL * PROGRESS_INTERVAL - PROGRESS_INTERVAL;
  const limbs_t factor = block_product_of(engine->transform, first, first + PROGRESS_INTERVAL - 1);
  ASSERT_EQ(factor, product_one_at_a_time(first, first + PROGRESS_INTERVAL - 1));
  ASSERT_LE(static_cast<int32_t>(factor.size()), BLOCK_PRODUCT_MAX_LIMBS);
  const auto count = static_cast<int32_t>(factor.size());
  std::mt19937_64 random(11);
  expect_transform_product(engine->transform,
                           random_digits(random, ((SHORT_STORE_MOST_SPAN - 1) * count + 1) * NTT_LIMB_DIGITS, {}),
                           factor, "largest block, longest short store");
  const int32_t chunk = chunk_digits_for(10 * count * NTT_LIMB_DIGITS, static_cast<int32_t>(wide_of(factor).size()));
  const int32_t length = chunk + 100 * NTT_LIMB_DIGITS - 3;
  expect_transform_product(engine->transform, random_digits(random, length, {chunk}), factor, "largest block");
}

// The store times 2 * 10^441, a factor of 64 limbs, as the store's
// last-slot checks take it.
constexpr int32_t FACTOR_SHIFT = 63 * NTT_LIMB_DIGITS;

int32_t times_two_shifted(const transform_engine& engine, int32_t top) {
  limbs_t factor(64, 0);
  factor.back() = 2;
  wide_limbs_t wide = wide_of(factor);
  return multiply_store_by(engine, wide.data(), static_cast<int32_t>(wide.size()), top);
}

TEST_P(TransformMultiplyTest, ProductReachingTheLastSlotFits) {
  expect_product_reaching_the_last_slot(FACTOR_SHIFT,
                                        [this](int32_t top) { return times_two_shifted(engine->transform, top); });
}

class TransformMultiplyDeathTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(TransformMultiplyDeathTest);

TEST_P(TransformMultiplyDeathTest, ProductBeyondTheLastSlotStopsTheProgram) {
  expect_product_beyond_the_last_slot_stops(FACTOR_SHIFT,
                                            [this](int32_t top) { return times_two_shifted(engine->transform, top); });
}

}  // namespace
