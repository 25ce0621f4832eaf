// The plan of the transforms' sizes, every choice of one written once: the
// transform length a number of points takes, how a product is transformed
// (whole, or just over a power of two in two shorter transforms), and how a
// long pass over the store is cut into chunks, with what each costs. The
// products (limb_multiply.h) and the store's passes (store_pass.h) ask it.
#pragma once

#include <cstdint>

// The smallest log such that 2^log >= points.
// Requires: 1 <= points <= 2^30.
int32_t transform_log_for(int32_t points);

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
// three transforms (two forward, one inverse) of each size it takes.
int64_t convolution_cost(const convolution_plan& plan);

// The coefficients of a product of `count` coefficients that pass a
// transform of 2^log points, taken apart as a product just over a power of
// two takes its lowest ones: `lowest` of them (0 where the product fits
// the transform), from the operands' lowest limbs in a transform of
// 2^lowest_log points of their own, which the long scratch's rows hold
// above the first (transform_scratch.h); lowest is -1 where more pass than
// that takes: over a quarter of 2^log, or past the rows.
// Requires: 1 <= log <= LONG_LARGEST_LOG (long_ntt.h).
struct coefficients_past {
  int32_t lowest;
  int32_t lowest_log;
};
coefficients_past coefficients_past_transform(int32_t count, int32_t log);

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
// a chunk (factor < LONG_LARGEST, long_ntt.h).
long_chunking long_chunking_for(int32_t store, int32_t factor);

// How a doubling stride's pass, the store S times S * b, shares S's
// spectrum (store_pass.h): S * b in 2^log points, S * S * b in 2^(log + 1),
// each with the coefficients that pass its transform taken apart. log is 0
// where that costs more than S * b as a product of its own and then the
// pass, or where no such plan fits: S * b within the kernels' transforms,
// or either product past what its transform takes.
struct shared_spectrum_plan {
  int32_t log;
  coefficients_past of_product;  // of S * b
  coefficients_past of_pass;     // of S * S * b
};

// The plan for S of `store` wide limbs and S * b of `coefficients`: the
// shortest transforms that take both, both long ones in rows of the same
// length (log > NTT_LARGEST_LOG), the longer at most the longest.
// Requires: 1 <= store <= coefficients; S * b's wide limbs fit a factor of
// long_chunking_for.
shared_spectrum_plan plan_shared_spectrum(int32_t store, int32_t coefficients);
