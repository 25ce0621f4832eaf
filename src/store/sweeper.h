// The sweeps that multiply the digit store by several factors at a time: the
// portable one, which runs anywhere, and the vector one, which runs on x86-64
// processors with the AVX-512 instructions it needs. Both give the same
// digits and `top`; run_engine.h pairs them with the transform kernels.
#pragma once

#include <cstdint>
#include <span>

// No sweeper takes more factors in one sweep than this.
inline constexpr int32_t MOST_SWEEP_FACTORS = 64;

// One implementation of the sweep and the bounds on what it takes.
struct sweeper {
  uint64_t max_factor;        // the largest factor one sweep takes
  int32_t factors_per_sweep;  // the most factors one sweep takes, at most MOST_SWEEP_FACTORS
  int32_t (*multiply_by)(std::span<const uint64_t> factors, int32_t top);
};

// The portable sweep: multiply_by, from digit_store.h.
extern const sweeper PORTABLE_SWEEPER;

// The vector sweep: vector_multiply_by, from vector_sweep.h, where this build
// has it and this processor runs it; nullptr otherwise.
const sweeper* vector_sweeper();
