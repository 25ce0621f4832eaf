// The join of a long product's coefficients, as every kernel takes it: each
// coefficient is known by its residues modulo the three primes, joined by
// Garner's steps into the value below p0 * p1 * p2 (about 2^92.6) and
// carried into limbs of LONG_LIMB_DIGITS decimal digits.
//
// The join is split in two, so that a vector kernel can take the first
// part many coefficients at a time: Garner's steps (garner_steps) give each
// coefficient c as x01 + p0 * p1 * t2 with x01 below p0 * p1 and t2 below p2,
// arithmetic modulo single primes; then carry_joined turns those pairs, in
// order, into limbs. Every kernel runs the same carry_joined, so their limbs
// agree bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "kernel/modular_arithmetic.h"
#include "kernel/transform_kernel.h"
#include "kernel/transform_primes.h"

namespace three_prime_join {

inline constexpr uint64_t P0 = NTT_PRIMES[0];
inline constexpr uint64_t P1 = NTT_PRIMES[1];
inline constexpr uint64_t P2 = NTT_PRIMES[2];
inline constexpr uint64_t B = LONG_LIMB_BASE;

// Garner's steps: x01 = r0 + p0 * t1 below p0 * p1 (the two-prime join),
// t1 = (r1 - r0) / p0 mod p1, and t2 = (r2 - x01) / (p0 * p1) mod p2.
inline constexpr uint32_t P0_MOD_P2 = static_cast<uint32_t>(P0 % P2);
inline constexpr uint32_t P0_MOD_P2_QUOTIENT = static_cast<uint32_t>((uint64_t{P0_MOD_P2} << 32) / P2);
inline constexpr uint32_t INVERSE_OF_P01 = static_cast<uint32_t>(power_modulo(NTT_PRIME_PRODUCT % P2, P2 - 2, P2));
inline constexpr uint32_t INVERSE_OF_P01_QUOTIENT = static_cast<uint32_t>((uint64_t{INVERSE_OF_P01} << 32) / P2);
static_assert(uint64_t{INVERSE_OF_P01} * (NTT_PRIME_PRODUCT % P2) % P2 == 1);
static_assert(P0 > P2 && P0 < 2 * P2, "r0 mod p2 takes one subtraction");

// p0 * p1 = P01_HIGH * B + P01_LOW, so that c = (x01 + t2 * P01_LOW) +
// t2 * P01_HIGH * B: the first part, an addend below B with it, stays below
// 2^63 (the primes are below 2^30), and one division by B splits it.
inline constexpr uint64_t P01_HIGH = NTT_PRIME_PRODUCT / B;
inline constexpr uint64_t P01_LOW = NTT_PRIME_PRODUCT % B;
static_assert(static_cast<long double>(P2 - 1) * P01_LOW + (NTT_PRIME_PRODUCT - 1) + (B - 1) <
                  9'223'372'036'854'775'808.0L,
              "x01 + t2 * P01_LOW and an addend stay below 2^63");

// Exactness: a coefficient of a product of LONG_LARGEST terms, each below
// B^2, is below p0 * p1 * p2, and so is the one Garner's steps give back.
static_assert(static_cast<long double>(LONG_LARGEST) * (B - 1) * (B - 1) < static_cast<long double>(P0) * P1 * P2,
              "a long product's coefficients are exact");

// The pair (x01, t2) of the coefficient whose residues are r0, r1 and r2.
inline void garner_steps(uint32_t r0, uint32_t r1, uint32_t r2, uint64_t& x01, uint32_t& t2) {
  // r1 - r0 + p1 and r2 - (x01 mod p2) + p2 lie in (0, 2p), which Shoup's
  // product takes as they are.
  const uint32_t t1 = shoup_multiply(r1 - r0 + NTT_PRIMES[1], INVERSE_OF_P0, INVERSE_OF_P0_QUOTIENT, NTT_PRIMES[1]);
  const uint32_t r0_mod_p2 = r0 >= NTT_PRIMES[2] ? r0 - NTT_PRIMES[2] : r0;
  const uint32_t x01_mod_p2 =
      add_mod(r0_mod_p2, shoup_multiply(t1, P0_MOD_P2, P0_MOD_P2_QUOTIENT, NTT_PRIMES[2]), NTT_PRIMES[2]);
  t2 = shoup_multiply(r2 - x01_mod_p2 + NTT_PRIMES[2], INVERSE_OF_P01, INVERSE_OF_P01_QUOTIENT, NTT_PRIMES[2]);
  x01 = r0 + P0 * t1;
}

// The coefficients x01[i] + p0 * p1 * t2[i] for i < count, each with
// addends[i] where there is one and the first with `carry`, carried into
// limbs[0 .. count) below B; returns the carry out of the last.
//
// Each sum is split into three parts below B, high * B^2 + middle * B +
// low, by two divisions that do not wait on one another: low and upper =
// c / B from x01 + t2 * P01_LOW and the addend, then middle and high from
// upper, below 2^57. Limb i takes low_i + middle_(i-1) + high_(i-2) and
// what the limb before carried, a sum below 3B, so that only a comparison
// or two waits on the limb before.
// Requires: every x01[i] < p0 * p1, t2[i] < p2, addends[i] < B; at most
// count addends.
inline uint64_t carry_joined(const uint64_t* x01, const uint32_t* t2, int32_t count, std::span<const uint64_t> addends,
                             uint64_t carry, uint64_t* limbs) {
  const auto addend_count = static_cast<int32_t>(addends.size());
  uint64_t next = carry % B;   // what limb i takes besides its own low part
  uint64_t after = carry / B;  // what limb i + 1 takes besides its parts, below B
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t first = x01[i] + (i < addend_count ? addends[i] : 0) + t2[i] * P01_LOW;  // below 2^63
    const uint64_t upper = first / B + t2[i] * P01_HIGH;                                    // c / B, below 2^57
    const uint64_t sum = first % B + next;                                                  // below 3B
    const uint64_t small_carry = static_cast<uint64_t>(sum >= B) + static_cast<uint64_t>(sum >= 2 * B);
    limbs[i] = sum - small_carry * B;
    next = upper % B + after + small_carry;
    after = upper / B;
  }
  return next + after * B;
}

// The join of transform_kernel.h a block at a time: garner_block(residues,
// count, x01, t2) fills each block's pairs, as garner_steps gives them (a
// kernel's own loop, many coefficients at a time), and carry_block carries
// the block as carry_joined does.
template <typename block_steps, typename block_carry>
uint64_t join_in_blocks(const three_residues& residues, int32_t count, std::span<const uint64_t> addends,
                        uint64_t carry, uint64_t* limbs, block_steps garner_block, block_carry carry_block) {
  constexpr int32_t BLOCK = 512;
  alignas(64) uint64_t x01[BLOCK];
  alignas(64) uint32_t t2[BLOCK];
  const auto addend_count = static_cast<int32_t>(addends.size());
  for (int32_t first = 0; first < count; first += BLOCK) {
    const int32_t block = std::min(BLOCK, count - first);
    garner_block(residues_from(residues, first), block, x01, t2);
    const int32_t block_addends = std::clamp(addend_count - first, 0, block);
    carry = carry_block(x01, t2, block, addends.subspan(std::min(first, addend_count), block_addends), carry,
                        limbs + first);
  }
  return carry;
}

}  // namespace three_prime_join
