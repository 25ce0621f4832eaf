// A wide limb (below LONG_LIMB_BASE = 10^10, ten of the store's digits) as
// the vector kernels take it between the store and the long transforms:
// its low eight digits and its top two, w = low8 + 10^8 * high2, each part
// small enough for 32-bit lanes. The divisions that this needs are
// multiplications, and each is checked here, at every border where it
// could slip, while compiling.
#pragma once

#include <cstdint>

#include "kernel/transform_primes.h"

inline constexpr uint32_t EIGHT_DIGITS_BASE = 100'000'000;
static_assert(uint64_t{EIGHT_DIGITS_BASE} * 100 == LONG_LIMB_BASE);

// high2 = floor(w / 10^8) = ((w >> 8) * BY_HUNDRED_MILLION) >> BY_HUNDRED_MILLION_SHIFT
// for every w < 10^10: w >> 8 is below 2^26, 10^8 = 2^8 * 390625, and the
// product stays below 2^53.
inline constexpr uint64_t BY_HUNDRED_MILLION = 90'071'993;
inline constexpr int BY_HUNDRED_MILLION_SHIFT = 45;

constexpr bool divides_by_hundred_million() {
  // The quotient of x >> 8 by 390625 only steps at its multiples.
  for (uint64_t q = 0; q * 390'625 < (uint64_t{1} << 26); ++q) {
    const uint64_t at = q * 390'625;
    if (((at * BY_HUNDRED_MILLION) >> BY_HUNDRED_MILLION_SHIFT) != q) return false;
    if (at > 0 && (((at - 1) * BY_HUNDRED_MILLION) >> BY_HUNDRED_MILLION_SHIFT) != q - 1) return false;
  }
  return true;
}
static_assert(divides_by_hundred_million());

// w mod p from the two parts: q = floor(high2 * 10^8 / p) is
// (high2 * HIGH_QUOTIENT[prime]) >> HIGH_QUOTIENT_SHIFT for every high2 <
// 100, a product below 2^32; then high2 * 10^8 - q * p lies in [0, p), and
// adding low8 < 10^8 leaves w - q * p in [0, p + 10^8), below 2p, for one
// conditional subtraction. All of it is exact in 32-bit lanes, wrapping
// around 2^32 on the way.
inline constexpr int HIGH_QUOTIENT_SHIFT = 20;
inline constexpr uint32_t HIGH_QUOTIENT[NTT_PRIME_COUNT] = {
    static_cast<uint32_t>((uint64_t{EIGHT_DIGITS_BASE} << HIGH_QUOTIENT_SHIFT) / NTT_PRIMES[0] + 1),
    static_cast<uint32_t>((uint64_t{EIGHT_DIGITS_BASE} << HIGH_QUOTIENT_SHIFT) / NTT_PRIMES[1] + 1),
    static_cast<uint32_t>((uint64_t{EIGHT_DIGITS_BASE} << HIGH_QUOTIENT_SHIFT) / NTT_PRIMES[2] + 1)};

constexpr bool high_quotients_are_exact() {
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    for (uint64_t high2 = 0; high2 < 100; ++high2) {
      if (high2 * HIGH_QUOTIENT[prime] >= (uint64_t{1} << 32)) return false;
      if (((high2 * HIGH_QUOTIENT[prime]) >> HIGH_QUOTIENT_SHIFT) != high2 * EIGHT_DIGITS_BASE / NTT_PRIMES[prime])
        return false;
    }
    if (uint64_t{NTT_PRIMES[prime]} + EIGHT_DIGITS_BASE > 2 * uint64_t{NTT_PRIMES[prime]}) return false;
  }
  return true;
}
static_assert(high_quotients_are_exact());
