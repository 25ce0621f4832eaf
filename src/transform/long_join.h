// The coefficients of long products (long_ntt.h): each is known by its
// residues modulo the three primes, joined by the Chinese remainder theorem
// into the value below p0 * p1 * p2 (about 2^92.6) and carried into limbs of
// NTT_LIMB_DIGITS decimal digits.
//
// A coefficient of a product is a sum of at most m terms, each below
// NTT_LIMB_BASE^2, m the shorter operand's limb count: below p0 * p1 * p2,
// and so recovered exactly, for every m up to LONG_LARGEST
// (static_assert in long_join.cpp).
#pragma once

#include <cstdint>

// Joins the residues r0[i], r1[i] and r2[i] of coefficient i (modulo
// NTT_PRIMES[0], [1] and [2]) for every i < count, adds addend[i] to it for
// every i < addend_count, carries the sums into limbs[0 .. count) below
// NTT_LIMB_BASE and returns the carry out of the last. `limbs` may be r0:
// each residue is read before the limb in its place is written.
// Requires: every coefficient below LONG_LARGEST * NTT_LIMB_BASE^2 (as
// those of a product are), every addend below NTT_LIMB_BASE; addend_count
// <= count.
uint64_t join_three_and_carry(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int32_t count,
                              const uint32_t* addend, int32_t addend_count, uint32_t* limbs);
