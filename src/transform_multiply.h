// The digit store times a block product, in place, through the transform of
// ntt.h. The store is read in chunks of limbs (NTT_LIMB_DIGITS slots each);
// each chunk is multiplied by the block product with one cyclic convolution,
// whose size is chosen once per block product, as is the block product's
// spectrum. What a chunk's product holds above the chunk is added into the
// next one; the carries go up through the store and into fresh slots.
//
// Scratch is static and bounded, whatever the store's length: the block
// product's spectra and one chunk's residues are the shared scratch of
// transform_scratch.h, and the overlap and a short store's product take
// 4 * BLOCK_PRODUCT_MAX_LIMBS words. Nothing here allocates.
#pragma once

#include <cstdint>

struct transform_kernel;

// The limbs of the store that one convolution takes for a block product of
// `count` limbs and a store of `store_limbs`: the transform spans four times
// the block product (or the whole store, if that is less), and a chunk is
// what the block product leaves of it.
// Requires: 1 <= count <= BLOCK_PRODUCT_MAX_LIMBS; store_limbs > count.
int32_t chunk_limbs_for(int32_t store_limbs, int32_t count);

// Multiplies the held value (slots 0 to `top`) by the number in
// limbs[0 .. count), with `kernel`'s loops, and returns the new `top`. Writes no slot at or beyond
// DIGIT_CAPACITY: if the product does not fit, the program stops with a
// message on standard error.
// Requires: 1 <= count <= BLOCK_PRODUCT_MAX_LIMBS; the top limb is not 0;
// 0 <= top < DIGIT_CAPACITY.
int32_t multiply_store_by(const transform_kernel& kernel, const uint32_t* limbs, int32_t count, int32_t top);
