// The plan of every product: each size decision written here once, with
// what it costs, and made from the operands' sizes and an engine's
// thresholds alone. How a product of limb numbers is taken (schoolbook
// columns, two primes, or three on wide limbs), the transform length and a
// product whole or just over a power of two, the coefficients past a
// transform, a short store multiplied whole or the store pass with its
// chunks, a doubling pass's shared spectrum, the sweeps before a first
// stride's transform, the smallest transform of the vector loops and the
// long transforms' rows. The products (limb_product.h) and the store's
// passes (store_pass.h) ask it.
#pragma once

#include <cstdint>

#include "kernel/transform_kernel.h"
#include "transform/long_limbs.h"

// An engine's thresholds: where its products change their method, measured
// with that engine (make tune). Each engine keeps a table of its own
// (run/engine_thresholds.h); thresholds_hold says what a table may hold.
struct plan_thresholds {
  // A product whose shorter operand has fewer limbs takes schoolbook
  // columns.
  int32_t schoolbook_limbs;
  // A product of at most this many coefficients, whose shorter operand has
  // at most NTT_MAX_TERMS limbs, takes two primes on narrow limbs; any other
  // takes three on wide limbs.
  int32_t two_prime_coefficients;
  // A short store times a short factor is one product where that takes
  // two primes and its counted cost (product_cost) is at most this many
  // hundredths of the store pass's; else the store pass.
  int32_t whole_store_cost_percent;
  // A first stride that takes at least this many sweeps is taken as its
  // factorial from its factors.
  int32_t fewest_sweeps_for_transform;
  // Transforms of fewer than 2^smallest_kernel_log points run the portable
  // loops.
  int32_t smallest_kernel_log;
};

// A long transform (long_ntt.h) of more than 2^LONG_ROW_LOG points is rows
// of 2^LONG_ROW_LOG, each transformed by the kernel's loops: the longest
// that they take, so that a long transform has the fewest rows and its
// columns' strips the fewest values.
inline constexpr int32_t LONG_ROW_LOG = NTT_LARGEST_LOG;

// The most limbs a schoolbook's shorter operand may have: its scratch, and
// columns that stay below the two primes' product as a transform's
// coefficients do.
inline constexpr int32_t SCHOOLBOOK_MOST_LIMBS = 1024;
static_assert(uint64_t{SCHOOLBOOK_MOST_LIMBS} * NTT_LIMB_BASE * NTT_LIMB_BASE < NTT_PRIME_PRODUCT);

// What a short store and its factor may be, in narrow limbs: the factor
// at most as long as the longest block product (multiply/block_product.h),
// as the early strides' factors are, and the store at most
// SHORT_STORE_MOST_SPAN - 1 times as long. A later stride's factor is
// longer, and so is its store.
inline constexpr int32_t SHORT_STORE_MOST_SPAN = 8;
inline constexpr int32_t SHORT_STORE_FACTOR_LIMBS = 10'425;

// Whether a table's thresholds lie within what the plans and their scratch
// take: the kernels' loops take no transform of fewer than
// 2^TRANSFORM_KERNEL_SMALLEST_LOG points (transform_kernel.h), nor of more
// than the rows of a long transform.
constexpr bool thresholds_hold(const plan_thresholds& t) {
  return t.schoolbook_limbs >= 1 && t.schoolbook_limbs <= SCHOOLBOOK_MOST_LIMBS && t.two_prime_coefficients >= 0 &&
         t.two_prime_coefficients <= NTT_LARGEST && t.whole_store_cost_percent >= 0 &&
         t.whole_store_cost_percent <= 1000 && t.fewest_sweeps_for_transform >= 1 &&
         t.fewest_sweeps_for_transform <= 16 && t.smallest_kernel_log >= TRANSFORM_KERNEL_SMALLEST_LOG &&
         t.smallest_kernel_log <= LONG_ROW_LOG;
}

// An engine as the transform layer takes it: the kernel whose loops run
// its products, and the thresholds its plans are made with.
struct transform_engine {
  const transform_kernel& kernel;
  const plan_thresholds& thresholds;
};

// The smallest log such that 2^log >= points.
// Requires: 1 <= points <= 2^30.
int32_t transform_log_for(int32_t points);

// The loops a transform of 2^log points runs: the engine's kernel's from
// 2^smallest_kernel_log points on, the portable ones below.
const transform_kernel& loops_for(const transform_engine& engine, int32_t log);

// How a product of `count` coefficients is transformed: in one transform of
// 2^log points; or, just over a power of two (n < count <= n + n / 4, for n
// = 2^(log - 1)), in one of n points, which gives the product modulo
// z^n - 1, and one of 2^lowest_log points for its lowest `lowest`
// coefficients, taken from the operands' lowest limbs. `entries` is what it
// takes of each row: 2n entries whole, n + 2^lowest_log split.
struct convolution_plan {
  int32_t log;
  int32_t n;
  bool split;
  int32_t lowest;
  int32_t lowest_log;
  int32_t entries;
};

// The plan for a product of operands of a_limbs and b_limbs, whose count is
// a_limbs + b_limbs - 1 coefficients.
// Requires: a_limbs, b_limbs >= 1; the count at most 2^30.
convolution_plan plan_convolution(int32_t a_limbs, int32_t b_limbs);

// The plan for a product of `count` coefficients whose operands both have
// at least as many limbs as its lowest coefficients, as a pass over the store
// has: what its cost is counted on where the operands are not yet known.
// Requires: 1 <= count <= 2^30.
convolution_plan plan_product_of(int32_t count);

// What a plan costs: transforms times their points times their levels,
// three transforms (two forward, one inverse) of each size it takes, for
// one prime.
int64_t convolution_cost(const convolution_plan& plan);

// A number's sizes as a product takes it: its narrow limbs, and the wide
// limbs (long_limbs.h) that its digits fill.
struct number_size {
  int32_t narrow;
  int32_t wide;
};
constexpr number_size size_of_limbs(int32_t narrow) { return {narrow, wide_count_for(narrow)}; }
constexpr number_size size_of_digits(int32_t digits) {
  return {(digits + NTT_LIMB_DIGITS - 1) / NTT_LIMB_DIGITS, (digits + LONG_LIMB_DIGITS - 1) / LONG_LIMB_DIGITS};
}

// How a product of two limb numbers is taken: by schoolbook columns, by the
// two-prime transform (ntt.h) on narrow limbs, or by the three-prime long
// transform (long_ntt.h) on wide limbs; `convolution` is the transform's
// plan, in the limbs it takes.
enum class product_method { schoolbook, two_primes, three_primes };
struct product_plan {
  product_method method;
  convolution_plan convolution;
};

// The plan for a * b: schoolbook columns where the shorter operand has fewer
// than thresholds.schoolbook_limbs limbs and the product fits
// `schoolbook_room` limbs (the buffer it is written to on its way); else two
// primes where the thresholds allow them, else three.
// Requires: a.narrow, b.narrow >= 1; the product's wide limbs fit the
// longest transform.
product_plan plan_product(number_size a, number_size b, const plan_thresholds& thresholds,
                          int32_t schoolbook_room = INT32_MAX);

// What a product plan costs, counted as convolution_cost counts it for
// each of the primes it takes; 0 for the schoolbook, which takes no
// transform.
int64_t product_cost(const product_plan& plan);

// The coefficients of a product of `count` coefficients that pass a
// transform of 2^log points, taken apart as a product just over a power of
// two takes its lowest ones: `lowest` of them (0 where the product fits
// the transform), from the operands' lowest limbs in a transform of
// 2^lowest_log points of their own, which the long scratch's rows hold
// above the first (transform_scratch.h); lowest is -1 where more pass than
// that takes: over a quarter of 2^log, or past the rows.
// Requires: 1 <= log <= LONG_LARGEST_LOG.
struct coefficients_past {
  int32_t lowest;
  int32_t lowest_log;
};
coefficients_past coefficients_past_transform(int32_t count, int32_t log);

// The longest factor of the store pass, in wide limbs: 9/16 of the longest
// transform, so that a chunk of the store is at least 7/16 of it. Chunks
// shorter than the factor take more transforms for each digit of the
// store, but a longer factor lets a run's late strides be longer and fewer
// (run/stride_schedule.h). LONG_FACTOR_MAX_LIMBS narrow limbs have no more
// wide ones.
inline constexpr int32_t LONG_FACTOR_MAX_WIDE = LONG_LARGEST / 16 * 9;
inline constexpr int32_t LONG_FACTOR_MAX_LIMBS =
    static_cast<int32_t>(int64_t{LONG_FACTOR_MAX_WIDE} * LONG_LIMB_DIGITS / NTT_LIMB_DIGITS);
static_assert(wide_count_for(LONG_FACTOR_MAX_LIMBS) == LONG_FACTOR_MAX_WIDE);

// How a long pass multiplies a store of `store` wide limbs by a factor of
// `factor` (long_limbs.h): in transforms of 2^log points, each taking a
// chunk of the store, `chunk` wide limbs (the last the rest), and its cost
// as convolution_cost counts it: the factor's spectrum once, then two
// transforms a chunk. A chunk may take what the factor leaves of the
// transform, or, where that costs less, a few more, whose product then
// passes the transform by those few coefficients, `past`: taken apart as a
// product just over a power of two takes its lowest ones (past.lowest 0
// where none). Such chunks are cut all alike, as short as their count
// allows. The size is the one whose pass costs least, so a pass whose
// product just passes a power of two is cut into two chunks of half the
// size, or taken whole with its lowest coefficients apart, not taken whole
// in a transform twice as long.
struct long_chunking {
  int32_t log;
  int32_t chunk;
  coefficients_past past;
  int64_t cost;
};

// Requires: 1 <= factor; the factor fits the longest transform with room for
// a chunk (factor < LONG_LARGEST).
long_chunking long_chunking_for(int32_t store, int32_t factor);

// How the store times a factor is taken: `whole`, read into narrow limbs
// and multiplied in one product (plan_product), or by the long pass, cut by
// `chunking`. A short store (SHORT_STORE_MOST_SPAN) times a short factor
// is taken whole where that product takes schoolbook columns, or two primes
// at a counted cost of at most whole_store_cost_percent hundredths of the
// pass's (three primes, chunking.cost each): the two primes' narrow limbs
// convert to and from the store's digits as fast as the pass's wide ones,
// and their transforms take less beside their points than the pass's. A
// whole product on three primes would take the pass's transforms and more
// conversions.
struct store_pass_plan {
  bool whole;
  long_chunking chunking;
};

// The plan for a store of `store` (its digits' sizes) times a factor of
// `factor` wide limbs.
// Requires: store.narrow >= 1; 1 <= factor <= LONG_FACTOR_MAX_WIDE.
store_pass_plan plan_store_pass(number_size store, int32_t factor, const plan_thresholds& thresholds);

// How a doubling stride's pass, the store S times S * b, shares S's
// spectrum (store_pass.h): S * b in 2^log points, S * S * b in 2^(log + 1),
// each with the coefficients that pass its transform taken apart. log is 0
// where that costs more than S * b as a product of its own and then the
// pass, or where no such plan fits: S * b within the kernels' transforms,
// b longer than S * b's transform, or either product past what its
// transform takes.
struct shared_spectrum_plan {
  int32_t log;
  coefficients_past of_product;  // of S * b
  coefficients_past of_pass;     // of S * S * b
};

// The plan for S of `store` wide limbs and S * b of `coefficients`: the
// shortest transforms that take both, both long ones in rows of the same
// length (log > LONG_ROW_LOG), the longer at most the longest.
// Requires: 1 <= store <= coefficients; S * b's wide limbs fit a factor of
// long_chunking_for.
shared_spectrum_plan plan_shared_spectrum(int32_t store, int32_t coefficients);

// The most sweeps a run's first stride takes by them (run/first_stride.h);
// one that needs more is faster as its factorial from its factors.
int32_t most_first_stride_sweeps(const plan_thresholds& thresholds);
