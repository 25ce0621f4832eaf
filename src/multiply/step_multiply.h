// The multiply layer (src/multiply/): a run's strides (stride_run.h, on the
// schedule of stride_schedule.h), down to products of limb numbers: sweeps,
// block products by a product tree, binomials from their primes, and the
// store times a long product through the transform; and the engine that a
// run takes. It calls the store, transform and kernel layers.
//
// How the multipliers of a short stride, a run's first, reach the store: by
// sweeps, or as one block product through the transform, which for a store
// that holds 1 is the stride's factorial from its factors.
#pragma once

#include <cstdint>

#include "multiply/run_engine.h"

// Multiplies the held value by first, first + 1, ..., last with `sweep` and
// returns the new `top`. Consecutive multipliers are folded into factors of at
// most sweep.max_factor, and each sweep of the store applies up to
// sweep.factors_per_sweep of them.
// Requires: 1 <= first; last <= sweep.max_factor; the product fits in the store.
int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top);

// Multiplies the held value by first, first + 1, ..., last, a short stride,
// with `engine`, and returns the new `top`: through the block product
// and engine.kernel where that is faster (where engine.sweep would take more
// than one sweep), with engine.sweep otherwise. Both give the same digits and
// `top`.
// Requires: 1 <= first <= last; last - first < BLOCK_MAX_MULTIPLIERS; last <
// BLOCK_MULTIPLIER_LIMIT; the product fits in the store.
int32_t multiply_block(const run_engine& engine, int32_t first, int32_t last, int32_t top);
