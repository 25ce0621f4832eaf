// The check layer (src/check/): every result is checked before it is listed,
// by arithmetic that shares nothing with the engines that computed it. It
// calls only the store layer.
//
// A result is checked by its length and by its residue modulo the prime
// CHECK_PRIME = 2^61 - 1, which lies above every multiplier, so that n! is
// never 0 modulo it: once straight from the multipliers 1, 2, ..., n and once
// from the store's digits. A wrong result passes only if it differs from n!
// by a multiple of CHECK_PRIME. Nothing here allocates.
#pragma once

#include <cstdint>

#include "store/digit_count.h"

inline constexpr uint64_t CHECK_PRIME = (uint64_t{1} << 61) - 1;

// factorial_check_residue takes n below this, far above any n the store can
// hold.
inline constexpr int32_t FACTORIAL_CHECK_LIMIT = int32_t{1} << 30;

// 1 * 2 * ... * n modulo CHECK_PRIME (1 for n < 2).
// Requires: 0 <= n < FACTORIAL_CHECK_LIMIT.
uint64_t factorial_check_residue(int32_t n);

// The value held in slots 0 to `top` of the digit store, modulo CHECK_PRIME.
// Requires: 0 <= top < DIGIT_CAPACITY.
uint64_t store_check_residue(int32_t top);

// Whether slots 0 to `top` hold n!: as many digits as n! has, a leading digit
// that is not 0, and n!'s residue modulo CHECK_PRIME.
// Requires: 0 <= top < DIGIT_CAPACITY; 0 <= n < FACTORIAL_CHECK_LIMIT.
bool store_holds_factorial(int32_t top, int32_t n);
