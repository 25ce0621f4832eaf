// The limbs and primes of the number-theoretic transforms, as the kernels'
// loops and the transforms above them share them: numbers are held in limbs
// of NTT_LIMB_DIGITS decimal digits (radix NTT_LIMB_BASE, least significant
// first), and a product's coefficients are taken modulo primes below 2^30,
// so that the transforms' butterflies can leave values below 4p, within 32
// bits, between their levels.
#pragma once

#include <cstdint>

inline constexpr int32_t NTT_LIMB_DIGITS = 7;
inline constexpr uint32_t NTT_LIMB_BASE = 10'000'000;

// The long products (modulo all three primes) take their operands in wide
// limbs of LONG_LIMB_DIGITS digits, as many as the three primes hold: a
// coefficient of LONG_LARGEST terms below LONG_LIMB_BASE^2 is below 2^88.5,
// and p0 * p1 * p2 is above 2^89.5 (three_prime_join.h). A wide limb is
// below 2^34, above the primes, so it enters a transform as its residue
// modulo each. Eleven digits would pass the primes' product; a fourth prime
// for fifteen would take a third more scratch than the run's memory
// allows.
inline constexpr int32_t LONG_LIMB_DIGITS = 10;
inline constexpr uint64_t LONG_LIMB_BASE = 10'000'000'000;

// The primes, each 2^k * c + 1 for k >= 22, with a generator of the
// multiplicative group of each: 235 * 2^22 + 1, 119 * 2^23 + 1 and
// 225 * 2^22 + 1, the largest such primes below 2^30 that the joins can
// take in this order (p0 < p1 for the two-prime join, p2 < p0 < 2 p2 for
// Garner's steps).
inline constexpr int NTT_PRIME_COUNT = 3;
inline constexpr uint32_t NTT_PRIMES[NTT_PRIME_COUNT] = {985'661'441, 998'244'353, 943'718'401};
inline constexpr uint32_t NTT_GENERATORS[NTT_PRIME_COUNT] = {3, 3, 7};
// The products of up to NTT_LARGEST points are taken modulo the first two.
inline constexpr int SHORT_PRIME_COUNT = 2;

// The largest transform of the kernels' loops: 2^NTT_LARGEST_LOG points.
inline constexpr int32_t NTT_LARGEST_LOG = 16;
inline constexpr int32_t NTT_LARGEST = int32_t{1} << NTT_LARGEST_LOG;
// The largest long transform (long_ntt.h): 2^LONG_LARGEST_LOG points.
inline constexpr int32_t LONG_LARGEST_LOG = 22;
inline constexpr int32_t LONG_LARGEST = int32_t{1} << LONG_LARGEST_LOG;

// A coefficient of the product of two numbers is a sum of at most m terms,
// each below NTT_LIMB_BASE^2, where m is the shorter operand's limb count; it
// is exact while m * (NTT_LIMB_BASE - 1)^2 < NTT_PRIMES[0] * NTT_PRIMES[1],
// that is for m <= NTT_MAX_TERMS.
inline constexpr uint64_t NTT_PRIME_PRODUCT = uint64_t{NTT_PRIMES[0]} * NTT_PRIMES[1];
inline constexpr int32_t NTT_MAX_TERMS =
    static_cast<int32_t>((NTT_PRIME_PRODUCT - 1) / (uint64_t{NTT_LIMB_BASE - 1} * (NTT_LIMB_BASE - 1)));
