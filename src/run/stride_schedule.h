// The schedule of a run's strides: how the multipliers 1, 2, ..., n are cut
// into strides (m, m + d], each applied to the store in one pass, so that
// the store holds m + d! after each. The first stride, of at most
// BLOCK_MAX_MULTIPLIERS, is taken by sweeps or from its factors
// (first_stride.h); every later one by its product
// (m + d)! / m! = C(m + d, d) * d!, with d! from a factorial that the store
// held at an earlier stride's end (stride_run.h).
//
// The rule: the strides double, ..., n / 4, n / 2, n, each stride (a, 2a]
// or (a, 2a + 1] taking a! from the store itself (times 2a + 1), for the
// fewest passes over the store, unless a product would be longer than the
// longest factor of the store pass (or the most a test allows). Then the
// run ends in `late` strides after 2E, after a chain that doubles up to 2E,
// `late` the least number for which every product fits: late - 1 of one
// length E, E = n / (late + 1.5), and a last one of E / 2 (with the few
// multipliers by which n passes (late + 1.5) E), so that the pass over the
// longest store, which follows the last progress line, costs less than a
// whole stride's. (E / 2)! and E! are the factorials the run keeps.
#pragma once

#include <cstdint>

#include "transform/transform_plan.h"

// More strides than any schedule has: a chain of halvings below 2^24 and
// the late strides.
inline constexpr int32_t MOST_STRIDES = 64;

// The factorials a run keeps.
inline constexpr int32_t SAVED_FACTORIALS = 2;

struct stride_schedule {
  // Stride k is (ends[k - 1], ends[k]], the first (0, ends[0]].
  int32_t ends[MOST_STRIDES];
  int32_t count;
  // E / 2 and E, the ends whose factorials the late strides take their d!
  // from; 0 where the run has no late strides.
  int32_t saved_ends[SAVED_FACTORIALS];
};

// The strides of a run of n whose products have at most
// `most_product_limbs` limbs (the program's: STRIDE_PRODUCT_MAX_LIMBS).
// Requires: 1 <= n < BLOCK_MULTIPLIER_LIMIT (block_product.h); room for
// the products of strides of n / MOST_STRIDES.
stride_schedule schedule_strides(int32_t n, int32_t most_product_limbs);

// An upper bound on the limbs of (m + d)! / m!, from the sum of log10 of its
// multipliers, so that a schedule is checked before anything is computed.
// Requires: m >= 0, d >= 1.
int32_t stride_product_limbs_at_most(int32_t m, int32_t d);

// The longest stride product a schedule allows: the longest factor of the
// store pass, less a limb, since the binomial and d! that make it may have
// one limb more between them than their product.
inline constexpr int32_t STRIDE_PRODUCT_MAX_LIMBS = LONG_FACTOR_MAX_LIMBS - 1;
