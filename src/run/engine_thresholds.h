// Each engine's thresholds (transform/transform_plan.h), one table an
// engine, as `make tune` measures them and prints them: with each engine
// this processor runs, each crossover timed both ways side by side. The
// tables below were measured so on an AMD EPYC of the Zen 5 generation
// (doc/performance.md, Crossovers). An engine that no machine here can
// time takes the table nearest to it: the NEON engine and the portable one
// on architectures other than x86-64, the portable engine's, whose SSE2
// kernel has the same width of registers as NEON and the same loops as the
// plain one.
#pragma once

#include "transform/transform_plan.h"

inline constexpr plan_thresholds AVX512_THRESHOLDS = {
    .schoolbook_limbs = 128,
    .two_prime_coefficients = 65536,
    .whole_store_cost_percent = 120,
    .fewest_sweeps_for_transform = 1,
    .smallest_kernel_log = 5,
};

inline constexpr plan_thresholds AVX2_THRESHOLDS = {
    .schoolbook_limbs = 128,
    .two_prime_coefficients = 65536,
    .whole_store_cost_percent = 130,
    .fewest_sweeps_for_transform = 2,
    .smallest_kernel_log = 5,
};

inline constexpr plan_thresholds PORTABLE_THRESHOLDS = {
    .schoolbook_limbs = 256,
    .two_prime_coefficients = 65536,
    .whole_store_cost_percent = 120,
    .fewest_sweeps_for_transform = 3,
    .smallest_kernel_log = 5,
};

inline constexpr const plan_thresholds& NEON_THRESHOLDS = PORTABLE_THRESHOLDS;

static_assert(thresholds_hold(AVX512_THRESHOLDS) && thresholds_hold(AVX2_THRESHOLDS) &&
              thresholds_hold(PORTABLE_THRESHOLDS));
