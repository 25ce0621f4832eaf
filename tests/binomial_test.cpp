// The binomials of the strides: the sieve against trial division, one prime
// and a batch at a time, Kummer's
// exponents against Legendre's formula, and C(m + d, d) times d! against the
// product tree of the stride's multipliers, at the borders where a prime's
// exponent changes.
#include "multiply/binomial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dialogue/factorial_run.h"
#include "each_engine.h"
#include "limb_numbers.h"
#include "multiply/block_product.h"
#include "multiply/prime_sieve.h"
#include "residue_check.h"
#include "transform/store_pass.h"

namespace {

bool is_prime_by_trial_division(int64_t n) {
  if (n < 2) return false;
  for (int64_t q = 2; q * q <= n; ++q) {
    if (n % q == 0) return false;
  }
  return true;
}

TEST(PrimeSieveTest, NextPrimeAgreesWithTrialDivision) {
  sieve_primes_up_to(PRIME_SIEVE_LIMIT - 1);
  // From the start, and up to the sieve's end, where the last prime below
  // 2^24 (16777213) has no prime after it.
  const struct { int32_t low, high; } ranges[] = {{1, 200'000}, {PRIME_SIEVE_LIMIT - 5'000, PRIME_SIEVE_LIMIT - 1}};
  for (const auto& range : ranges) {
    int32_t next = 0;  // the least prime above p, walking p down
    for (int64_t q = int64_t{range.high} + 1; q < PRIME_SIEVE_LIMIT && next == 0; ++q) {
      if (is_prime_by_trial_division(q)) next = static_cast<int32_t>(q);
    }
    for (int32_t p = range.high; p >= range.low; --p) {
      ASSERT_EQ(next_prime_after(p), next) << "after " << p;
      if (is_prime_by_trial_division(p)) next = p;
    }
  }
}

// The exponent of p in n!, by Legendre's formula.
int64_t legendre(int64_t n, int64_t p) {
  int64_t exponent = 0;
  for (int64_t power = p; power <= n; power *= p) exponent += n / power;
  return exponent;
}

TEST(PrimeSieveTest, BatchesOfPrimesAgreeWithTrialDivision) {
  sieve_primes_up_to(PRIME_SIEVE_LIMIT - 1);
  // Ranges that start and end on primes, beside them and across words of
  // the sieve, taken in batches small enough to end inside a word, up to
  // the sieve's last number.
  const struct {
    int32_t from, to, room;
  } ranges[] = {{1, 3, 5},
                {2, 2, 1},
                {3, 1000, 7},
                {1000, 1100, 64},
                {64, 64, 4},
                {127, 129, 2},
                {255, 258, 9},
                {500'000, 520'000, 1},
                {500'000, 520'000, 4096},
                {PRIME_SIEVE_LIMIT - 3'000, PRIME_SIEVE_LIMIT - 1, 100}};
  for (const auto& range : ranges) {
    std::vector<uint32_t> expected;
    for (int64_t q = range.from; q <= range.to; ++q) {
      if (is_prime_by_trial_division(q)) expected.push_back(static_cast<uint32_t>(q));
    }
    std::vector<uint32_t> found;
    std::vector<uint32_t> batch(range.room + 1, 0xDEADBEEF);
    for (int64_t from = range.from; from <= range.to;) {
      const int32_t count = primes_in(static_cast<int32_t>(from), range.to, batch.data(), range.room);
      ASSERT_LE(count, range.room);
      ASSERT_EQ(batch[range.room], 0xDEADBEEF) << "written past the room";
      if (count == 0) break;
      found.insert(found.end(), batch.begin(), batch.begin() + count);
      from = int64_t{batch[count - 1]} + 1;
    }
    EXPECT_EQ(found, expected) << range.from << " to " << range.to << ", " << range.room << " at a time";
  }
}

TEST(KummerTest, ExponentsAgreeWithLegendresFormula) {
  sieve_primes_up_to(PRIME_SIEVE_LIMIT - 1);
  std::vector<std::pair<int64_t, int64_t>> pairs = {{0, 1},
                                                    {1, 0},
                                                    {1, 1},
                                                    {7, 7},
                                                    {8, 8},
                                                    {100, 27},
                                                    {9663, 9663},
                                                    {1 << 20, 1 << 20},
                                                    {12'369'085, 2'473'821},
                                                    {N_MAX - 1, 1},
                                                    {1, N_MAX - 1},
                                                    {5'000'000, 5'000'000}};
  std::mt19937_64 random(35);
  for (int i = 0; i < 20; ++i) pairs.emplace_back(random() % (1 << 23), random() % (1 << 23));
  for (const auto& [m, d] : pairs) {
    // Every prime up to 5000, and the primes around d and m + d, where the
    // exponent is 0 or 1.
    std::vector<int64_t> primes;
    for (int32_t p = 2; p <= 5000; p = next_prime_after(p)) primes.push_back(p);
    for (int64_t around : {d, m + d}) {
      for (int32_t p = next_prime_after(static_cast<int32_t>(std::max<int64_t>(1, around - 60)));
           p != 0 && p <= around + 60; p = next_prime_after(p))
        primes.push_back(p);
    }
    for (int64_t p : primes) {
      ASSERT_EQ(binomial_exponent(m, d, p), legendre(m + d, p) - legendre(m, p) - legendre(d, p))
          << "m = " << m << ", d = " << d << ", p = " << p;
    }
  }
}

class BinomialTest : public EachEngineTest {
 protected:
  limbs_t binomial(int32_t m, int32_t d) {
    sieve_primes_up_to(m + d);
    std::vector<uint32_t> limbs(LONG_FACTOR_MAX_LIMBS + BINOMIAL_SLACK_LIMBS);
    limbs.resize(binomial_limbs(engine->transform, m, d, limbs.data(), static_cast<int32_t>(limbs.size())));
    return limbs;
  }
};
INSTANTIATE_FOR_EVERY_ENGINE(BinomialTest);

TEST_P(BinomialTest, TimesTheFactorialOfItsLengthIsTheProductTreeOfItsMultipliers) {
  const struct {
    int32_t m, d;
  } strides[] = {
      {1, 1},
      {2, 1},
      {1, 2},
      {3000, 1},
      {10, 3},
      {100, 100},
      {9663, 9663},  // the first long stride of the largest number
      {7900, 100},   // the primes 7901, 7907 and 7919 in (m, m + d]
      {5000, 7919},
      {5000, 7918},
      {5000, 7920},      // d a prime, and just below and above one
      {3 * 7919, 5000},  // m a multiple of a prime above d
      {N_MAX - 10'000, 10'000},
      {N_MAX - 7919, 7919},                  // m + d at the largest number
      {PRIME_SIEVE_LIMIT - 1 - 4000, 4000},  // m + d at the sieve's end
  };
  for (const auto& stride : strides) {
    const limbs_t product = long_multiply(binomial(stride.m, stride.d), product_one_at_a_time(1, stride.d));
    EXPECT_EQ(product, block_product_of(engine->transform, stride.m + 1, stride.m + stride.d))
        << "m = " << stride.m << ", d = " << stride.d;
  }
}

uint64_t residue_of(const limbs_t& limbs, uint64_t prime) {
  uint64_t residue = 0;
  uint64_t power = 1;  // NTT_LIMB_BASE to the limb's place, modulo prime
  for (uint32_t limb : limbs) {
    residue = (residue + limb * power) % prime;
    power = power * NTT_LIMB_BASE % prime;
  }
  return residue;
}

TEST_P(BinomialTest, ALateStrideOfTheLargestNumberHoldsItsResidues) {
  // Long enough for the in-place merges of the three-prime transform.
  const int32_t m = 9'895'268;
  const int32_t d = 2'473'817;
  const limbs_t limbs = binomial(m, d);
  ASSERT_GT(limbs.size(), 300'000U);
  for (uint64_t prime : RESIDUE_PRIMES) {
    uint64_t numerator = 1;
    uint64_t denominator = 1;
    for (int64_t j = 1; j <= d; ++j) {
      numerator = numerator * static_cast<uint64_t>(m + j) % prime;
      denominator = denominator * static_cast<uint64_t>(j) % prime;
    }
    EXPECT_EQ(residue_of(limbs, prime), numerator * power_mod(denominator, prime - 2, prime) % prime)
        << "modulo " << prime;
  }
}

}  // namespace
