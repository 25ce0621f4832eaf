// The run layer (src/run/): how a run's multipliers reach the store: its
// strides (stride_run.h, on the schedule of stride_schedule.h), the first
// stride by sweeps or by its factorial, and the engine that a run takes
// with its thresholds (run_engine.h, engine_thresholds.h). It says what to
// multiply and where the result goes: the multiply layer builds the
// binomials and the block products, and the transform layer takes every
// long product, the store's passes included (transform/store_pass.h). It
// calls the multiply, store, transform, kernel and platform layers.
//
// How the multipliers of a run's first stride reach the store: by sweeps,
// or as the stride's factorial from its factors.
#pragma once

#include <cstdint>

#include "run/run_engine.h"

// Multiplies the held value by first, first + 1, ..., last with `sweep` and
// returns the new `top`. Consecutive multipliers are packed into factors of at
// most sweep.max_factor, and each sweep of the store applies up to
// sweep.factors_per_sweep of them.
// Requires: 1 <= first; last <= sweep.max_factor; the product fits in the store.
int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top);

// The sweeps that multiply_through takes for first .. last, or most + 1
// where it takes more: it packs no further than the factors of most
// sweeps, so a long stride costs a few dozen packings, not one a
// multiplier.
// Requires: 1 <= first; most >= 0.
int32_t sweeps_for(const sweeper& sweep, int32_t first, int32_t last, int32_t most);

// Multiplies the store, which holds 1, by 1, 2, ..., last, a run's first
// stride, with `engine`, and returns the new `top`: by engine.sweep where
// it takes no more sweeps than the engine's plan gives a first stride
// (transform/transform_plan.h), else as last! from its factors
// (block_product.h), which is faster. Both give the same digits and `top`.
// Requires: the store holds 1; 1 <= last <= BLOCK_MAX_MULTIPLIERS.
int32_t multiply_first_stride(const run_engine& engine, int32_t last);
