// The whole 128-bit product of two 64-bit numbers, as its high and low
// halves: from the 128-bit integer type where the target has one, and from
// four 32-bit products where it has not (the 32-bit targets). The digit
// store's sweep takes its quotients from it, and the result's check its
// products modulo a prime.
#pragma once

#include <cstdint>

struct product_halves {
  uint64_t high;
  uint64_t low;
};

// a * b from 32-bit products, on any target.
constexpr product_halves full_product_from_halves(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & UINT32_MAX;
  const uint64_t a1 = a >> 32;
  const uint64_t b0 = b & UINT32_MAX;
  const uint64_t b1 = b >> 32;
  const uint64_t low = a0 * b0;
  const uint64_t cross = a1 * b0 + (low >> 32);
  const uint64_t other_cross = a0 * b1 + (cross & UINT32_MAX);
  return {a1 * b1 + (cross >> 32) + (other_cross >> 32), a * b};
}

// a * b, the fastest way this target has.
constexpr product_halves full_product(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using uint128 = unsigned __int128;
  const uint128 product = uint128{a} * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
  return full_product_from_halves(a, b);
#endif
}
