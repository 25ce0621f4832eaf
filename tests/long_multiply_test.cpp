// The long products (of the binomials, the strides and the store pass) against
// products put together from two-prime pieces, which the transform tests
// check against long multiplication, and against the closed form of all 9s
// times all 9s. The long transform itself is checked against its definition
// with the others (transform_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "each_engine.h"
#include "limb_numbers.h"
#include "multiply/block_product.h"
#include "multiply/limb_factor.h"
#include "residue_check.h"
#include "store/digit_store.h"
#include "transform/limb_product.h"
#include "transform/long_limbs.h"
#include "transform/store_pass.h"
#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

namespace {

// a * b from pieces of PIECE limbs, each pair multiplied by the two-prime
// transform and added up in columns.
limbs_t product_of_pieces(const transform_engine& engine, const limbs_t& a, const limbs_t& b) {
  constexpr size_t PIECE = 16384;
  std::vector<uint64_t> columns(a.size() + b.size() + 1, 0);
  limbs_t piece_product(2 * PIECE);
  for (size_t i = 0; i < a.size(); i += PIECE) {
    const auto na = static_cast<int32_t>(std::min(PIECE, a.size() - i));
    for (size_t j = 0; j < b.size(); j += PIECE) {
      const auto nb = static_cast<int32_t>(std::min(PIECE, b.size() - j));
      const int32_t length = multiply_limbs(engine, a.data() + i, na, b.data() + j, nb, piece_product.data());
      for (int32_t k = 0; k < length; ++k) columns[i + j + k] += piece_product[k];
    }
  }
  return carried(columns);
}

limbs_t multiplied(const transform_engine& engine, const limbs_t& a, const limbs_t& b) {
  limbs_t product(a.size() + b.size());
  product.resize(multiply_limbs(engine, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                static_cast<int32_t>(b.size()), product.data()));
  return product;
}

class LongProductTest : public EachEngineTest {};
INSTANTIATE_FOR_EVERY_ENGINE(LongProductTest);

TEST_P(LongProductTest, MatchesTwoPrimePiecesAtTheBorders) {
  // Across the border of the two-prime products (NTT_LARGEST coefficients,
  // NTT_MAX_TERMS in the shorter operand) and of each long size.
  // Then across the borders of the long products' own sizes, counted in
  // wide limbs: 46811 narrow limbs make 32768 wide ones, 46812 make 32769,
  // so the first pair's product fits 2^16 points and the second's just
  // passes it; 58515 and 58516 make 40961 and 40962, whose products stand
  // either side of the two-transform form's limit, 2^16 + 2^14 points;
  // 93622 make 65536, whose square needs 2^17 points, and with 93623 just
  // more.
  const struct {
    int32_t na, nb;
  } lengths[] = {{32768, 32769},   {32769, 32769},   {NTT_MAX_TERMS, 20000}, {NTT_MAX_TERMS + 1, NTT_MAX_TERMS + 1},
                 {200, 70000},     {65536, 65537},   {65537, 65537},         {300000, 1000},
                 {262144, 262145}, {262145, 262144}, {46811, 46811},         {46812, 46812},
                 {58515, 58515},   {58515, 58516},   {58516, 58516},         {93622, 93622},
                 {93622, 93623}};
  std::mt19937_64 random(1219);
  for (const auto& length : lengths) {
    const limbs_t a = random_limbs(random, length.na);
    const limbs_t b = random_limbs(random, length.nb);
    EXPECT_EQ(multiplied(engine->transform, a, b), product_of_pieces(engine->transform, a, b))
        << length.na << " by " << length.nb << " limbs";
  }
}

TEST_P(LongProductTest, AllNinesTimesAllNinesAtTheLongestLength) {
  // (10^d - 1)^2 = 10^2d - 2 * 10^d + 1: d - 1 nines, an 8, d - 1 zeros and
  // a 1. Every coefficient is the largest of its place.
  // The longest operands: 2^21 wide limbs each, a product of 2^22 - 1
  // coefficients.
  constexpr auto LIMBS = static_cast<int32_t>(int64_t{LONG_LARGEST / 2} * LONG_LIMB_DIGITS / NTT_LIMB_DIGITS);
  static_assert(2 * wide_count_for(LIMBS) - 1 == LONG_LARGEST - 1);
  const limbs_t nines(LIMBS, NTT_LIMB_BASE - 1);
  const limbs_t product = multiplied(engine->transform, nines, nines);
  const int32_t d = LIMBS * NTT_LIMB_DIGITS;
  digits_t expected(2 * static_cast<size_t>(d), 0);
  expected[0] = 1;
  expected[d] = 8;
  std::fill(expected.begin() + d + 1, expected.end(), 9);
  EXPECT_EQ(digits_of(product), expected);
}

// A merge in place: the two numbers side by side, their product over both,
// the short way through a buffer and the long way in place, on either side
// of the buffer's length (2^17 limbs), and with one operand short.
TEST_P(LongProductTest, NeighboursMultiplyInPlace) {
  const struct {
    int32_t na, nb;
  } lengths[] = {{20, 30}, {100, 130972}, {100, 130973}, {130973, 100}, {70000, 70000}, {1, 200000}};
  std::mt19937_64 random(1221);
  for (const auto& length : lengths) {
    const limbs_t a = random_limbs(random, length.na);
    const limbs_t b = random_limbs(random, length.nb);
    limbs_t neighbours = a;
    neighbours.insert(neighbours.end(), b.begin(), b.end());
    neighbours.resize(multiply_neighbours(engine->transform, neighbours.data(), length.na, length.nb));
    EXPECT_EQ(neighbours, multiplied(engine->transform, a, b)) << length.na << " by " << length.nb << " limbs";
  }
}

// A product to wide limbs, its first operand in narrow limbs and in digits
// (as the store holds it, zeros to a whole wide limb after it), against the
// narrow product from pieces: either side of the short products' room
// (2^17 narrow limbs for both operands), across the long sizes' borders
// in wide limbs (a product of 2^17 coefficients, and of 2^17 + 2^15, the
// two-transform form's limit), and with digit counts that end inside a
// narrow and a wide limb.
TEST_P(LongProductTest, ProductsToWideLimbsFromLimbsAndFromDigits) {
  const struct {
    int32_t digits, nb;
  } lengths[] = {{7 * 1000, 200},      {7 * 100000, 31071}, {7 * 100000, 31073},      {10 * 93623, 10},
                 {10 * 100000, 46812}, {10 * 140000, 1},    {10 * 120000 + 3, 15000}, {10 * 100000 - 1, 46813},
                 {10 * 131072, 46811}, {10 * 131072, 46813}};
  std::mt19937_64 random(1222);
  for (const auto& length : lengths) {
    const limbs_t b = random_limbs(random, length.nb);
    digits_t digits(length.digits);
    for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
    digits.back() = 9;
    const limbs_t a = limbs_of(digits);
    const wide_limbs_t expected = wide_of(product_of_pieces(engine->transform, a, b));
    const auto name = std::to_string(length.digits) + " digits by " + std::to_string(length.nb) + " limbs";

    // The room the product may take, its operands' wide limbs, and a
    // sentinel after it.
    const auto na = static_cast<int32_t>(a.size());
    wide_limbs_t product(wide_count_for(na) + wide_count_for(length.nb) + 1, 0xDEADBEEF);
    const int32_t from_limbs =
        multiply_to_wide(engine->transform, {a.data(), nullptr, na}, b.data(), length.nb, product.data());
    EXPECT_EQ(wide_limbs_t(product.begin(), product.begin() + from_limbs), expected) << name << ", from limbs";
    EXPECT_EQ(product.back(), 0xDEADBEEF) << name << ", written past its room";

    digits.resize((digits.size() + 9) / 10 * 10, 0);
    product.assign((length.digits + 9) / 10 + wide_count_for(length.nb) + 1, 0xDEADBEEF);
    const int32_t from_digits = multiply_to_wide(engine->transform, {nullptr, digits.data(), length.digits}, b.data(),
                                                 length.nb, product.data());
    EXPECT_EQ(wide_limbs_t(product.begin(), product.begin() + from_digits), expected) << name << ", from digits";
    EXPECT_EQ(product.back(), 0xDEADBEEF) << name << ", written past its room";
  }
}

// The store pass taken as one product just over a power of two, where that
// costs less than chunks: a product of 2^17 + 1 coefficients, and of
// 2^17 + 2^15, the two-transform form's limit, and one more, which the
// chunks take.
TEST_P(LongProductTest, StoreTimesAFactorJustOverAPowerOfTwo) {
  std::mt19937_64 random(1223);
  constexpr int32_t FACTOR = 60'000;  // wide limbs
  for (const int32_t coefficients : {(1 << 17) + 1, (1 << 17) + (1 << 15), (1 << 17) + (1 << 15) + 1}) {
    const int32_t store = coefficients + 1 - FACTOR;  // wide limbs
    const wide_limbs_t wide_factor = [&] {
      wide_limbs_t limbs(FACTOR);
      for (uint64_t& limb : limbs) limb = random() % LONG_LIMB_BASE;
      limbs.back() = LONG_LIMB_BASE - 1;
      return limbs;
    }();
    digits_t digits(static_cast<size_t>(store) * LONG_LIMB_DIGITS);
    for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
    std::fill(digits.begin(), digits.begin() + 200, 9);
    digits.back() = 9;
    std::copy(digits.begin(), digits.end(), digit_store);
    wide_limbs_t scratch = wide_factor;
    const int32_t top =
        multiply_store_by(engine->transform, scratch.data(), FACTOR, static_cast<int32_t>(digits.size()) - 1);
    const digits_t expected = digits_of(product_of_pieces(engine->transform, limbs_of(digits), narrow_of(wide_factor)));
    ASSERT_EQ(top + 1, static_cast<int32_t>(expected.size())) << coefficients << " coefficients";
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), digit_store)) << coefficients << " coefficients";
    clear_through(top);
  }
}

// The store of `store` random wide limbs, the top ones 9s, times a random
// factor of `count` wide limbs, the top one the largest: a product too long
// for pieces, so it is checked by its length and its residues.
void expect_store_times_long_factor(const run_engine& engine, int32_t store, int32_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  wide_limbs_t factor(count);
  for (uint64_t& limb : factor) limb = random() % LONG_LIMB_BASE;
  factor.back() = LONG_LIMB_BASE - 1;
  const int32_t digits = store * LONG_LIMB_DIGITS;
  for (int32_t i = 0; i < digits; ++i) digit_store[i] = static_cast<int32_t>(random() % 10);
  std::fill(digit_store + digits - 20, digit_store + digits, 9);  // so the product has digits + 10 * count digits
  uint32_t expected[std::size(RESIDUE_PRIMES)];
  for (size_t k = 0; k < std::size(RESIDUE_PRIMES); ++k) {
    const uint64_t prime = RESIDUE_PRIMES[k];
    uint64_t of_factor = 0;
    for (int32_t i = count - 1; i >= 0; --i) of_factor = (of_factor * (LONG_LIMB_BASE % prime) + factor[i]) % prime;
    expected[k] = static_cast<uint32_t>(store_residue(digits - 1, RESIDUE_PRIMES[k]) * of_factor % prime);
  }
  const int32_t top = multiply_store_by(engine.transform, factor.data(), count, digits - 1);
  ASSERT_EQ(top + 1, digits + count * LONG_LIMB_DIGITS);
  for (size_t k = 0; k < std::size(RESIDUE_PRIMES); ++k)
    EXPECT_EQ(store_residue(top, RESIDUE_PRIMES[k]), expected[k]) << "modulo " << RESIDUE_PRIMES[k];
  clear_through(top);
}

// Passes whose product is just over the longest transform, with a factor
// long enough that chunks within 2^22 points would take two: 2^22 + 2^19
// coefficients, taken whole as a transform of 2^22 points and one of 2^20
// for the lowest 2^19 coefficients, which fills the scratch's rows to their
// end; and one more, whose lowest coefficients would pass them, so it goes
// in chunks within their transforms.
TEST_P(LongProductTest, StoreTimesAFactorPastTheLongestTransform) {
  const struct {
    int32_t coefficients, factor;
    bool whole;
    int32_t lowest;
  } passes[] = {{LONG_LARGEST + (1 << 19), 2'100'000, true, 1 << 19},
                {LONG_LARGEST + (1 << 19) + 1, 1'200'000, false, 0}};
  static_assert(LONG_LARGEST + (1 << 20) == LONG_SCRATCH_ENTRIES);
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.coefficients);
    const int32_t store = pass.coefficients + 1 - pass.factor;
    const long_chunking chunking = long_chunking_for(store, pass.factor);
    ASSERT_EQ(chunking.chunk >= store, pass.whole);
    ASSERT_EQ(chunking.past.lowest, pass.lowest);
    expect_store_times_long_factor(*engine, store, pass.factor, 1225);
  }
}

// Passes whose factor is longer than their chunks, the longest a stride's
// product may be: each chunk's product reaches past the whole of the next
// chunk into the overlap. A store of two chunks less a few limbs takes two
// within the transform; one of two chunks and a few limbs takes two that
// pass it by those few coefficients, not three.
TEST_P(LongProductTest, StoreTimesAFactorLongerThanItsChunks) {
  constexpr int32_t FACTOR = LONG_FACTOR_MAX_WIDE;
  constexpr int32_t CHUNK = LONG_LARGEST - FACTOR + 1;
  static_assert(CHUNK < FACTOR);
  const struct { int32_t store, chunk, lowest; } passes[] = {{2 * CHUNK - 5, CHUNK, 0}, {2 * CHUNK + 5, CHUNK + 3, 3}};
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.store);
    const long_chunking chunking = long_chunking_for(pass.store, FACTOR);
    ASSERT_EQ(chunking.chunk, pass.chunk);
    ASSERT_EQ(chunking.past.lowest, pass.lowest);
    expect_store_times_long_factor(*engine, pass.store, FACTOR, 1226);
  }
}

// The store S times S * b, a doubling stride's pass: where the store's
// spectrum serves both products (S of 10^6 digits, b of 10^4 limbs), the
// same with S * b just over 2^17 coefficients and those past it taken
// apart, and with both products just over their transforms (as 10^6's
// last stride has them); where the product and the pass are cheaper apart
// (S * b a third over 2^17 coefficients); and where both are short.
TEST_P(LongProductTest, StoreTimesItselfTimesANumber) {
  std::mt19937_64 random(1224);
  const struct {
    int32_t store_digits, nb;
  } lengths[] = {{1'000'000, 10'000}, {1'000'000, 45'000}, {2'632'350, 30'000}, {1'300'000, 60'000}, {20'000, 300}};
  for (const auto& length : lengths) {
    digits_t digits(length.store_digits);
    for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
    std::fill(digits.begin(), digits.begin() + 100, 9);
    digits.back() = 9;
    const limbs_t b = random_limbs(random, length.nb);
    const limbs_t store = limbs_of(digits);
    const digits_t expected =
        digits_of(product_of_pieces(engine->transform, store, product_of_pieces(engine->transform, store, b)));
    std::copy(digits.begin(), digits.end(), digit_store);
    wide_limbs_t scratch(wide_count_for(static_cast<int32_t>(store.size())) + wide_count_for(length.nb) + 1);
    const int32_t top = multiply_store_by_itself_times(engine->transform, b.data(), length.nb, length.store_digits - 1,
                                                       scratch.data(), nullptr);
    const auto name = std::to_string(length.store_digits) + " digits, " + std::to_string(length.nb) + " limbs";
    ASSERT_EQ(top + 1, static_cast<int32_t>(expected.size())) << name;
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), digit_store)) << name;
    clear_through(top);
  }
}

// The store pass with a long factor, at and around its chunk borders.
TEST_P(LongProductTest, StoreTimesALongFactor) {
  std::mt19937_64 random(1220);
  const auto count = static_cast<int32_t>(BLOCK_PRODUCT_MAX_LIMBS + 1 + random() % 5000);
  const limbs_t factor = random_limbs(random, count);
  const wide_limbs_t wide_factor = wide_of(factor);
  const auto wide = static_cast<int32_t>(wide_factor.size());
  const int32_t chunk = chunk_digits_for(100 * count * NTT_LIMB_DIGITS, wide);
  for (const int32_t store_digits :
       {(count + 1) * NTT_LIMB_DIGITS, 4 * count * NTT_LIMB_DIGITS, chunk, chunk + 1, 2 * chunk, 3 * chunk + 7}) {
    digits_t digits(store_digits);
    for (int32_t& digit : digits) digit = static_cast<int32_t>(random() % 10);
    if (store_digits % 2 == 0) std::fill(digits.begin(), digits.end(), 9);
    digits.back() = 9;
    std::copy(digits.begin(), digits.end(), digit_store);
    wide_limbs_t scratch = wide_factor;
    const int32_t top = multiply_store_by(engine->transform, scratch.data(), wide, store_digits - 1);
    const digits_t expected = digits_of(product_of_pieces(engine->transform, limbs_of(digits), factor));
    ASSERT_EQ(top + 1, static_cast<int32_t>(expected.size())) << store_digits << " digits";
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), digit_store)) << store_digits << " digits";
    clear_through(top);
    ASSERT_TRUE(std::all_of(digit_store, digit_store + top + 2 * ptrdiff_t{LONG_LIMB_DIGITS},
                            [](int32_t d) { return d == 0; }));
  }
}

}  // namespace
