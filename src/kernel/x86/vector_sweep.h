// The vector sweep: the digit store's pass of multiply_by (digit_store.h), over
// slots that the caller hands it, for x86-64 processors with the features of
// VECTOR_SWEEP_FEATURES; the store's sweeper (sweeper.h) runs it on the store.
// Only the functions of vector_sweep.cpp (and of the vector kernels) use
// those instructions; the rest of the program is built for the baseline
// x86-64 and asks vector_sweep_supported() before it calls in.
//
// The store is split into VECTOR_SEGMENTS segments of equal length, one per
// 64-bit lane, and each lane carries its own chains through its segment. A
// lane reads its segment 8 slots at a time as one limb below 10^8, takes
// eight limbs at a time into registers, applies every factor of the sweep to
// them there and writes them back one digit per slot. What each segment
// carries out at its end is then added into the next one.
#pragma once

#include <cstdint>
#include <span>

#include "platform/processor_features.h"

// What the sweep's instructions need (processor_features.h): IFMA for its
// 52-bit multiply-adds, VBMI for its byte permutations.
#define VECTOR_SWEEP_FEATURES(FIRST, NEXT) FIRST(avx512f) NEXT(avx512bw) NEXT(avx512ifma) NEXT(avx512vbmi)

inline constexpr int32_t VECTOR_SEGMENTS = 8;
inline constexpr int32_t VECTOR_LIMB_DIGITS = 8;
inline constexpr uint64_t VECTOR_LIMB_BASE = 100'000'000;
// A limb of every segment: the slots a sweep's capacity is a multiple of.
inline constexpr int32_t VECTOR_ROW_DIGITS = VECTOR_SEGMENTS * VECTOR_LIMB_DIGITS;

// The largest factor vector_multiply_by takes. Between the factors of a
// sweep a limb may stay unreduced, below 2 * 10^8, with its carry at most
// 2M for a factor M (see vector_sweep.cpp); the accumulator M * limb + carry
// is then at most M * (2 * 10^8 + 1), and this bound keeps it within the 52
// bits that one IFMA multiply reads.
inline constexpr uint64_t VECTOR_MAX_FACTOR = ((uint64_t{1} << 52) - 1) / (2 * VECTOR_LIMB_BASE + 1);

// How many factors one sweep of vector_multiply_by applies.
inline constexpr int32_t VECTOR_SWEEP_FACTORS = 64;

// Whether this processor (and its operating system) runs vector_multiply_by.
bool vector_sweep_supported();

// The length in slots of each of the VECTOR_SEGMENTS segments a sweep splits a
// value with `top` into: a whole number of limbs, the fewest that cover slots
// 0 to `top`.
// Requires: 0 <= top.
int32_t vector_segment_digits(int32_t top);

// Multiplies the value held in slots[0 .. top], one decimal digit a slot,
// least significant first, by every factor, in place, and returns one past
// the highest slot written; -1 where the product does not fit in `capacity`
// slots, having written none at or above it.
// Requires: vector_sweep_supported(); every slot from top + 1 to capacity - 1
// is 0; capacity a multiple of VECTOR_ROW_DIGITS; at most VECTOR_SWEEP_FACTORS
// factors, each from 1 to VECTOR_MAX_FACTOR.
int32_t vector_multiply_by(std::span<const uint64_t> factors, int32_t* slots, int32_t capacity, int32_t top);
