// The run loop: n! into the store, stride by stride on the schedule of
// stride_schedule.h. The program's run, its tests and its benchmark all
// take it, each with what it does before a stride (the program writes the
// stride's progress lines there).
//
// A stride (m, m + d] after the first multiplies the store, which holds m!,
// by C(m + d, d) * d!: the binomial from its primes (binomial.h), d! from
// the store itself where d is m or m + 1, else from the one factorial the
// run keeps, E! (times the few multipliers by which d passes E). The two are
// multiplied in one product, and the store by that in one pass. Nothing
// here allocates: the stride's product and E! live in buffers of the
// longest factor's length (19 and 20 MB), held for the program's life
// (platform/reserved_memory.h).
#pragma once

#include <cstdint>

#include "run/run_engine.h"
#include "run/stride_schedule.h"

// Applies stride k of `schedule` with `engine` to the store, which holds the
// factorial of the stride before's end (1 for the first stride), and returns
// the new `top`: the store then holds schedule.ends[k]!. After the stride
// that ends at schedule.saved_end, keeps a copy of the store for the
// strides after.
// Requires: strides 0 .. k - 1 of the same schedule were applied just before,
// in order, and `top` is the last one's.
int32_t apply_stride(const run_engine& engine, const stride_schedule& schedule, int32_t k, int32_t top);

// Computes the factorial of schedule's last end into the store, which
// holds 1, with `engine`, and returns its `top`. Calls
// before_stride(first, last, top) before anything of each stride
// first .. last is computed, when the store holds (first - 1)! with that
// `top`.
// Requires: the store holds 1; the factorial fits in the store.
template <typename stride_hook>
int32_t run_strides(const run_engine& engine, const stride_schedule& schedule, stride_hook before_stride) {
  int32_t top = 0;
  for (int32_t k = 0; k < schedule.count; ++k) {
    before_stride(k == 0 ? 1 : schedule.ends[k - 1] + 1, schedule.ends[k], top);
    top = apply_stride(engine, schedule, k, top);
  }
  return top;
}

// n! into the store by run_strides, on the program's schedule.
// Requires: the store holds 1; 1 <= n < BLOCK_MULTIPLIER_LIMIT; n! fits in
// the store.
template <typename stride_hook>
int32_t compute_factorial(const run_engine& engine, int32_t n, stride_hook before_stride) {
  return run_strides(engine, schedule_strides(n, STRIDE_PRODUCT_MAX_LIMBS), before_stride);
}
