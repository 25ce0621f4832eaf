// The multiply layer (src/multiply/): a run's steps, down to products of limb
// numbers: sweeps, block products by a product tree, groups of them applied
// to the store through the transform, and the engine that a run takes. It
// calls the store, transform and kernel layers.
//
// How the multipliers of a run's steps reach the store: by sweeps, as one
// block product through the transform, or as part of a group of block
// products applied together.
//
// The schedule of groups: while the store is short against a step's block
// product, each step is applied on its own (multiply_block). Once the store
// is longer, consecutive steps' block products wait in a group, merged by a
// balanced tree (two products of the same number of steps at a time, so
// every digit of the group is multiplied about log2(steps) times, not once
// per step), and the group is applied in one pass over the store once its
// product reaches GROUP_STORE_FRACTION of the store's length, or
// GROUP_MAX_LIMBS, or the run's last step. So the store is passed over 12
// times in a run of 10^6 where once per step would be 100 times, and 23
// times in a run of the largest number where it would be 1485
// (doc/design.md).
//
// The group's products live in static buffers bounded by GROUP_MAX_LIMBS;
// nothing here allocates.
#pragma once

#include <cstdint>

#include "multiply/run_engine.h"
#include "multiply/transform_multiply.h"

// The longest group product: the longest factor of the store pass.
inline constexpr int32_t GROUP_MAX_LIMBS = LONG_FACTOR_MAX_LIMBS;

// A group is applied once its product has at least 1 / GROUP_STORE_FRACTION
// of the store's limbs (half: measured fastest, doc/performance.md,
// Crossovers).
inline constexpr int32_t GROUP_STORE_FRACTION = 2;

// Multiplies the held value by first, first + 1, ..., last with `sweep` and
// returns the new `top`. Consecutive multipliers are folded into factors of at
// most sweep.max_factor, and each sweep of the store applies up to
// sweep.factors_per_sweep of them.
// Requires: 1 <= first; last <= sweep.max_factor; the product fits in the store.
int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top);

// Multiplies the held value by first, first + 1, ..., last, one step of a
// run, with `engine`, and returns the new `top`: through the block product
// and engine.kernel where that is faster (where engine.sweep would take more
// than one sweep), with engine.sweep otherwise. Both give the same digits and
// `top`.
// Requires: 1 <= first <= last; last - first < BLOCK_MAX_MULTIPLIERS; last <
// BLOCK_MULTIPLIER_LIMIT; the product fits in the store.
int32_t multiply_block(const run_engine& engine, int32_t first, int32_t last, int32_t top);

// Takes first, first + 1, ..., last, one step of a run of n, with `engine`,
// on the schedule above, and returns the new `top`: the store then holds
// the product of every multiplier of the steps before that is not waiting
// in the group. After the step that ends at n, nothing waits: the store
// holds the product of every step of the run. The run passes RUN_ENGINE.
// Requires: the steps of one run, in order (first is 1 or the last step's
// last + 1), as run_step_end (factorial_run.h) gives them;
// last - first < BLOCK_MAX_MULTIPLIERS; last < BLOCK_MULTIPLIER_LIMIT; the
// run's product fits in the store.
int32_t run_step(const run_engine& engine, int32_t first, int32_t last, int32_t n, int32_t top);

// The steps whose product waits in the group: 0 where the store holds the
// product of every step taken so far.
int32_t waiting_steps();
