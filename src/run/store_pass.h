// The digit store times a limb number, in place. A short store times a
// short factor is one product by multiply_limbs (limb_multiply.h), read
// whole and written back. Any other is the store pass: the store is read in
// chunks of the long products' wide limbs (LONG_LIMB_DIGITS digits,
// long_limbs.h), and each chunk is multiplied by the factor with one cyclic
// convolution modulo three primes (long_ntt.h), whose size is chosen once
// per factor, as is the factor's spectrum. What a chunk's product holds
// above the chunk is added into the next one; the carries go up through the
// store and into fresh slots.
//
// Scratch is static and bounded, whatever the store's length: the factor's
// spectra and one chunk's residues are the long products' scratch of
// transform_scratch.h, the overlap takes LONG_FACTOR_MAX_LIMBS limbs, and a
// short store with its product 8 * BLOCK_PRODUCT_MAX_LIMBS. Nothing here
// allocates.
#pragma once

#include <cstdint>

#include "multiply/limb_multiply.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"

struct transform_kernel;

// A store of at most CHUNK_SPAN - 1 times a factor's limbs, with a factor
// of at most BLOCK_PRODUCT_MAX_LIMBS, is multiplied in one product, which
// fits the transform of CHUNK_SPAN times the factor.
inline constexpr int32_t CHUNK_SPAN = 4;

// The longest factor, in wide limbs (long_limbs.h): 9/16 of the longest
// transform, so that a chunk of the store is at least 7/16 of it. Chunks
// shorter than the factor take more transforms for each digit of the
// store, but a longer factor lets a run's late strides be longer and fewer
// (stride_schedule.h). LONG_FACTOR_MAX_LIMBS narrow limbs have no more wide
// ones.
inline constexpr int32_t LONG_FACTOR_MAX_WIDE = LONG_LARGEST / 16 * 9;
inline constexpr int32_t LONG_FACTOR_MAX_LIMBS =
    static_cast<int32_t>(int64_t{LONG_FACTOR_MAX_WIDE} * LONG_LIMB_DIGITS / NTT_LIMB_DIGITS);
static_assert(wide_count_for(LONG_FACTOR_MAX_LIMBS) == LONG_FACTOR_MAX_WIDE);

// Multiplies the held value (slots 0 to `top`) by the number in wide limbs
// limbs[0 .. count) (long_limbs.h), with `kernel`'s loops, and returns the
// new `top`. The factor's buffer is the pass's scratch: its limbs are not
// kept. Writes no slot at or beyond DIGIT_CAPACITY: if the product does not
// fit, the program stops with a message on standard error.
// Requires: 1 <= count <= LONG_FACTOR_MAX_WIDE; the top limb is not 0;
// 0 <= top < DIGIT_CAPACITY.
int32_t multiply_store_by(const transform_kernel& kernel, uint64_t* limbs, int32_t count, int32_t top);

// Multiplies the held value, S (slots 0 to `top`), by S * b, b the number in
// narrow limbs b[0 .. nb), with `kernel`'s loops, and returns the new `top`:
// the pass of a stride whose d! is the store itself. Where it costs fewer
// transforms, the spectrum that the pass takes of S gives, as its first
// half, the spectrum that S * b takes of it; otherwise S * b is a product
// of its own (multiply_to_wide, limb_multiply.h) and the pass follows.
// `product` holds S * b in wide limbs on the way, and serves the pass as
// its scratch. Where `keep` is not nullptr, S's spectrum for S * b goes to
// its rows, with its log, for a later product of S (keep->log 0 where the
// pass took none, S * b being a product of its own). Writes no slot at or
// beyond DIGIT_CAPACITY, as multiply_store_by.
// Requires: b's top limb is not 0; S * b has at most LONG_FACTOR_MAX_WIDE
// wide limbs; room in `product` for the wide limbs of S and of b; room in
// keep's rows for LONG_LARGEST / 2 entries.
int32_t multiply_store_by_itself_times(const transform_kernel& kernel, const uint32_t* b, int32_t nb, int32_t top,
                                       uint64_t* product, long_spectrum* keep);

// Replaces the held value 1 by the number in limbs[0 .. count) times
// 10^zeros, and returns the new `top`: the number's digits go above `zeros`
// slots of 0. If it does not fit, the program stops with a message on
// standard error.
// Requires: the store holds 1 (top 0); count >= 1; the top limb is not 0.
int32_t replace_one_by(const transform_kernel& kernel, const uint32_t* limbs, int32_t count, int32_t zeros);

// Writes the held value (slots 0 to `top`) to limbs[0 .. top / NTT_LIMB_DIGITS
// + 1) and returns that count: the store's digits as a limb number, the top
// limb not 0.
// Requires: 0 <= top < DIGIT_CAPACITY.
int32_t read_store(const transform_kernel& kernel, int32_t top, uint32_t* limbs);
