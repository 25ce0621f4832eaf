// Arithmetic modulo a prime p below 2^30, one value at a time, as the
// portable transform and the root tables use it. Every reduction is
// branch-free. A value is reduced, in [0, p), unless a function says it
// takes or leaves one below 2p or 4p (which fit in 32 bits): the
// transforms' butterflies leave their values so between levels and reduce
// them once at the end (Harvey's lazy butterflies).
//
// Twiddle factors are multiplied by Shoup's method: for a fixed w < p and
// w' = floor(w * 2^32 / p), q = floor(x * w' / 2^32) is floor(x * w / p) or
// one less for any x < 2^32, so x * w - q * p lies in [0, 2p) and fits in 32
// bits, and one conditional subtraction reduces it. Products of two varying
// values use Montgomery's method with R = 2^32.
#pragma once

#include <cstdint>

#include "kernel/transform_kernel.h"

// base^exponent mod modulus, for a modulus below 2^32.
constexpr uint64_t power_modulo(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  for (base %= modulus; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

static_assert(NTT_PRIMES[0] < (uint32_t{1} << 30) && NTT_PRIMES[1] < (uint32_t{1} << 30) &&
                  NTT_PRIMES[2] < (uint32_t{1} << 30),
              "4p fits in 32 bits");

// x in [0, 2m) to [0, m), for m = p or m = 2p (then [0, 4p) to [0, 2p)).
inline uint32_t reduce_below(uint32_t x, uint32_t m) {
  const uint32_t difference = x - m;  // in [-m, m) as a signed value
  return difference + (m & (0 - (difference >> 31)));
}

// Requires: u, v < p. Returns (u + v) mod p.
inline uint32_t add_mod(uint32_t u, uint32_t v, uint32_t p) {
  const uint32_t sum = u + v - p;  // in (-p, p) as a signed value
  return sum + (p & (0 - (sum >> 31)));
}

// Requires: u, v < p. Returns (u - v) mod p.
inline uint32_t subtract_mod(uint32_t u, uint32_t v, uint32_t p) {
  const uint32_t difference = u - v;  // in (-p, p) as a signed value
  return difference + (p & (0 - (difference >> 31)));
}

// Requires: w < p, w_quotient = floor(w * 2^32 / p). Returns x * w mod p or
// that plus p, below 2p, for any 32-bit x.
inline uint32_t shoup_multiply_lazy(uint32_t x, uint32_t w, uint32_t w_quotient, uint32_t p) {
  const auto q = static_cast<uint32_t>((uint64_t{x} * w_quotient) >> 32);
  return x * w - q * p;  // x * w - q * p lies in [0, 2p)
}

// The same, reduced: x * w mod p.
inline uint32_t shoup_multiply(uint32_t x, uint32_t w, uint32_t w_quotient, uint32_t p) {
  return reduce_below(shoup_multiply_lazy(x, w, w_quotient, p), p);
}

// Requires: a, b < p. Returns a * b / 2^32 mod p. The sum t + m * p is below
// 2^62 + 2^63 and divisible by 2^32; the quotient is below 2p.
inline uint32_t montgomery_multiply(uint32_t a, uint32_t b, const prime_constants& c) {
  const uint64_t t = uint64_t{a} * b;
  const uint32_t m = static_cast<uint32_t>(t) * c.montgomery_factor;
  const uint32_t u = static_cast<uint32_t>((t + uint64_t{m} * c.p) >> 32) - c.p;  // in [-p, p) as a signed value
  return u + (c.p & (0 - (u >> 31)));
}

// The CRT step: t = (r1 - r0) * INVERSE_OF_P0 mod p1, with INVERSE_OF_P0 =
// p0^-1 mod p1, and the coefficient r0 + p0 * t.
inline constexpr uint32_t INVERSE_OF_P0 =
    static_cast<uint32_t>(power_modulo(NTT_PRIMES[0], NTT_PRIMES[1] - 2, NTT_PRIMES[1]));
static_assert(uint64_t{INVERSE_OF_P0} * NTT_PRIMES[0] % NTT_PRIMES[1] == 1);
static_assert(NTT_PRIMES[0] < NTT_PRIMES[1], "r1 - r0 + p1 lies in (0, 2 p1)");
inline constexpr uint32_t INVERSE_OF_P0_QUOTIENT =
    static_cast<uint32_t>((uint64_t{INVERSE_OF_P0} << 32) / NTT_PRIMES[1]);
