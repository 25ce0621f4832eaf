// The digit store times a limb number, in place: a block product through the
// two-prime transform of ntt.h, or the longer product of a group of blocks
// through the three-prime long transform of long_ntt.h. The store is read
// in chunks of limbs (NTT_LIMB_DIGITS slots each, or the long products'
// wide limbs of LONG_LIMB_DIGITS, long_limbs.h); each chunk is multiplied
// by the factor with one cyclic convolution, whose size is chosen once per
// factor, as is the factor's spectrum. What a chunk's product holds above
// the chunk is added into the next one; the carries go up through the store
// and into fresh slots. A store whose product with a block product fits in
// CHUNK_SPAN times the block product is one chunk: it is multiplied whole,
// by multiply_limbs (limb_multiply.h).
//
// Scratch is static and bounded, whatever the store's length: the factor's
// spectra and one chunk's residues are the shared scratch of
// transform_scratch.h, and the overlap and a short store with its product
// take 9 * BLOCK_PRODUCT_MAX_LIMBS words, or LONG_FACTOR_MAX_LIMBS for a
// long factor. Nothing here allocates.
#pragma once

#include <cstdint>

#include "transform/long_ntt.h"

struct transform_kernel;

// The transform for a block product spans CHUNK_SPAN times its length
// (measured fastest: doc/performance.md, Crossovers), unless one transform
// covers the whole store. A long factor's is the size whose pass costs
// least, and at least the factor's length again.
inline constexpr int32_t CHUNK_SPAN = 4;

// The longest factor: in wide limbs (long_limbs.h), half the longest
// transform, so that a chunk of the store is at least as long as the factor.
inline constexpr int32_t LONG_FACTOR_MAX_LIMBS =
    static_cast<int32_t>(int64_t{LONG_LARGEST / 2} * LONG_LIMB_DIGITS / NTT_LIMB_DIGITS);

// The limbs of the store that one convolution takes for a factor of
// `count` limbs and a store of `store_limbs`: the transform spans four times
// the factor (or the whole store, if that is less), and a chunk is what the
// factor leaves of it.
// Requires: 1 <= count <= LONG_FACTOR_MAX_LIMBS; store_limbs > count.
int32_t chunk_limbs_for(int32_t store_limbs, int32_t count);

// Multiplies the held value (slots 0 to `top`) by the number in
// limbs[0 .. count), with `kernel`'s loops, and returns the new `top`:
// modulo two primes for a factor of up to BLOCK_PRODUCT_MAX_LIMBS limbs,
// modulo three above. Writes no slot at or beyond DIGIT_CAPACITY: if the
// product does not fit, the program stops with a message on standard error.
// Requires: 1 <= count <= LONG_FACTOR_MAX_LIMBS; the top limb is not 0;
// 0 <= top < DIGIT_CAPACITY.
int32_t multiply_store_by(const transform_kernel& kernel, const uint32_t* limbs, int32_t count, int32_t top);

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
