// The transform layer (src/transform/): every product of numbers the
// program takes by more than a linear pass, by schoolbook columns or by
// number-theoretic transforms, its operands read from where they are
// (narrow limbs, wide limbs, the store's digits, a spectrum that a pass
// kept) and its coefficients carried to where they go (narrow or wide
// limbs, or the store): the plan that chooses how (transform_plan.h), the
// transforms short and long, the convolutions that take them modulo each
// prime (convolution.h), the products of limb numbers (limb_product.h), the
// store's passes (store_pass.h), the wide limbs (long_limbs.h) and the
// scratch rows (transform_scratch.h). The layers above say what to
// multiply and where the result goes, never how. It calls the store,
// kernel and platform layers.
//
// Exact multiplication of long decimal numbers by a number-theoretic
// transform: numbers are held in limbs of NTT_LIMB_DIGITS decimal digits
// (radix NTT_LIMB_BASE, least significant first), and a product is the
// cyclic convolution of their limbs, taken modulo primes below 2^30 and put
// together by the Chinese remainder theorem: the first two primes for the
// products of up to NTT_LARGEST points, all three for the longer ones of
// long_ntt.h. Every coefficient of a product is below the product of the
// primes it is taken modulo (NTT_MAX_TERMS bounds the shorter operand of a
// two-prime product), so the convolution is exact by construction.
//
// The tables of roots, for every size up to NTT_LARGEST points, are computed
// while compiling, into read-only data; nothing here allocates.
#pragma once

#include <cstdint>

#include "kernel/transform_primes.h"

struct root_table;
struct transform_engine;

// Forward transform of a[0 .. 2^log) modulo NTT_PRIMES[prime], in place, with
// the loops that `engine`'s plan gives its size (transform_plan.h): the values in natural order become
// the spectrum in bit-reversed order, each block of SPECTRUM_BLOCK places
// rearranged as the kernel's spectrum_place says (from 2^smallest_kernel_log
// points on, where the kernel's loops run).
// Requires: every a[i] < NTT_PRIMES[prime]; 1 <= log <= NTT_LARGEST_LOG.
void forward_transform(const transform_engine& engine, uint32_t* a, int32_t log, int prime);

// Makes b[0 .. 2^log) a ready factor for inverse_transform_of_product: b's
// spectrum with the transform's scale folded in. b holds limbs below
// NTT_LIMB_BASE in b[0 .. count) on entry, and 0 beyond.
void prepare_factor(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime);

// Multiplies b[0 .. count) by 2^32 / 2^log modulo NTT_PRIMES[prime], with
// `engine`'s kernel's loop: the transform of the result, multiplied point by point
// with a spectrum by Montgomery's method, leaves exactly the two spectra's
// product over 2^log, which is what the inverse transform of a product
// needs.
// Requires: 1 <= log <= 30; every b[i] < NTT_PRIMES[prime].
void scale_for_inverse(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime);

// The tables of roots of NTT_PRIMES[prime] for the forward transform (and
// the inverse one), as transform_kernel.h lays them out.
const root_table& forward_roots(int prime);
const root_table& inverse_roots(int prime);

// Multiplies the spectrum in a[0 .. 2^log) (from forward_transform) by
// `factor` (from prepare_factor with the same log and prime) point by point
// and transforms the product back, in place: a then holds, in natural order,
// the cyclic convolution modulo NTT_PRIMES[prime] of the two operands.
// Requires: as forward_transform.
void inverse_transform_of_product(const transform_engine& engine, uint32_t* a, const uint32_t* factor, int32_t log,
                                  int prime);
