// Long transforms: number-theoretic transforms of 2^log points for log up to
// LONG_LARGEST_LOG, beyond the kernels' NTT_LARGEST, for the products of long
// numbers (convolution.h). Up to 2^LONG_ROW_LOG points (transform_plan.h) they
// are the transforms of ntt.h.
//
// A longer transform of N = R * C points, C = 2^LONG_ROW_LOG, is Bailey's
// four-step form without its transposes. The values are R rows of C, value
// n at row n / C, place n % C; the forward transform
//   1. transforms each column (R points), a strip of columns at a time, in
//      a buffer that stays in the cache (the kernel's column loops, whose
//      first level reads the strip from the rows): row q then holds the
//      column's frequency k1, q = bit reversal of k1;
//   2. multiplies the value at row q, place n2 by w^(n2 * k1), w the root of
//      order N, as it writes the strip back to the rows;
//   3. transforms each row (C points) with the kernel's forward transform.
// So row q, place c holds the frequency k1 + R * k2, c = bit reversal of k2
// (moved within its block as the kernel's spectrum order says):
// an order of its own, which the pointwise product does not mind, and the
// inverse takes the steps back in reverse order. The twiddles of step 2 are
// built for each size, prime and direction the first time a run needs them,
// into tables held for the program's life (platform/reserved_memory.h);
// nothing here allocates.
#pragma once

#include <cstdint>

#include "transform/ntt.h"

struct transform_engine;

// Forward transform of a[0 .. 2^log) modulo NTT_PRIMES[prime], in place: the
// values in natural order become the spectrum, in the order of
// forward_transform up to 2^LONG_ROW_LOG points and in the order above beyond.
// Requires: every a[i] < NTT_PRIMES[prime]; 1 <= log <= LONG_LARGEST_LOG.
void long_forward_transform(const transform_engine& engine, uint32_t* a, int32_t log, int prime);

// Makes b[0 .. 2^log) a ready factor for long_inverse_transform_of_product:
// b's spectrum with the transform's scale folded in. b holds residues below
// NTT_PRIMES[prime] in b[0 .. count) on entry, and 0 beyond.
void long_prepare_factor(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime);

// Multiplies the spectrum in a[0 .. 2^log) (from long_forward_transform) by
// `factor` (from long_prepare_factor with the same log and prime) point by
// point and transforms the product back, in place: a then holds, in natural
// order, the cyclic convolution modulo NTT_PRIMES[prime] of the operands.
// Requires: as long_forward_transform.
void long_inverse_transform_of_product(const transform_engine& engine, uint32_t* a, const uint32_t* factor, int32_t log,
                                       int prime);

// The product of a split transform, a product just over a power of two n
// taken in two (transform_plan.h): x[0 .. n) holds it modulo z^n - 1, whose
// coefficient k below `lowest` is c_k + c_(k + n), and x[n .. n + lowest)
// its lowest coefficients c_k by themselves. Leaves x[0 .. n + lowest)
// holding c_0 .. c_(n + lowest - 1), modulo NTT_PRIMES[prime].
// Requires: 0 <= lowest <= n; every entry below NTT_PRIMES[prime].
void unfold_lowest_coefficients(uint32_t* x, int32_t n, int32_t lowest, int prime);
