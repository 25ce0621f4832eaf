// The long products' wide limbs (LONG_LIMB_DIGITS decimal digits each,
// transform_primes.h) beside the narrow limbs of NTT_LIMB_DIGITS in which
// the rest of the program holds numbers: one linear pass at each border of
// a long product, narrow to wide residues as its operands enter the
// transform, wide to narrow as its limbs leave the join. WIDE_BLOCK wide
// limbs hold the digits of NARROW_BLOCK narrow ones exactly, so a number
// converted a block at a time needs nothing carried from block to block.
#pragma once

#include <cstdint>

#include "kernel/transform_primes.h"

inline constexpr int32_t NARROW_BLOCK = 10;
inline constexpr int32_t WIDE_BLOCK = 7;
static_assert(NARROW_BLOCK * NTT_LIMB_DIGITS == WIDE_BLOCK * LONG_LIMB_DIGITS);

// The wide limbs that hold the digits of `narrow_count` narrow limbs, and
// the narrow limbs that hold those of `wide_count` wide ones.
constexpr int32_t wide_count_for(int32_t narrow_count) {
  return static_cast<int32_t>((int64_t{narrow_count} * NTT_LIMB_DIGITS + LONG_LIMB_DIGITS - 1) / LONG_LIMB_DIGITS);
}
constexpr int32_t narrow_count_for(int32_t wide_count) {
  return static_cast<int32_t>((int64_t{wide_count} * LONG_LIMB_DIGITS + NTT_LIMB_DIGITS - 1) / NTT_LIMB_DIGITS);
}

// residues[prime][k] = wide limb k of the number in narrow[0 .. narrow_count)
// modulo NTT_PRIMES[prime], for every k < wide_count and every prime; the
// digits above the number count as 0.
void wide_residues(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, uint32_t* const* residues);

// into[0 .. n) = the number's wide limbs k < wide_count modulo
// NTT_PRIMES[prime], folded: limb k adds into entry k mod n, and the
// entries that no limb reaches are 0.
// Requires: wide_count <= 2 * n.
void folded_wide_residues(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, int prime, int32_t n,
                          uint32_t* into);

// wide[0 .. wide_count) = the number's wide limbs, the digits above it
// counting as 0.
void wide_limbs_of(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, uint64_t* wide);

// narrow[0 .. narrow_count_for(count)) = the digits of the wide limbs
// wide[0 .. count), each below LONG_LIMB_BASE.
void narrow_limbs_of(const uint64_t* wide, int32_t count, uint32_t* narrow);
