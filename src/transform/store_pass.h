// The digit store times a limb number, in place, as the plan says
// (transform_plan.h). A short store times a short factor is one product
// (limb_product.h), read whole and written back. Any other is the store
// pass: the store is read in chunks of the long products' wide limbs
// (LONG_LIMB_DIGITS digits, long_limbs.h), and each chunk is multiplied by
// the factor with one cyclic convolution modulo three primes
// (convolution.h), whose size is chosen once per factor, as is the factor's
// spectrum. What a chunk's product holds above the chunk is added into the
// next one; the carries go up through the store and into fresh slots.
//
// Scratch is static and bounded, whatever the store's length: the factor's
// spectra and one chunk's residues are the layer's long rows
// (transform_scratch.h), the overlap takes the factor's own buffer, and a
// short store with its product SHORT_STORE_MOST_SPAN times the longest short
// factor. Nothing here allocates.
#pragma once

#include <cstdint>

#include "transform/limb_product.h"
#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

// Multiplies the held value (slots 0 to `top`) by the number in wide limbs
// limbs[0 .. count) (long_limbs.h), with `engine`'s loops and plan, and
// returns the new `top`. The factor's buffer is the pass's scratch: its
// limbs are not kept. Writes no slot at or beyond DIGIT_CAPACITY: if the
// product does not fit, the program stops with a message on standard
// error.
// Requires: 1 <= count <= LONG_FACTOR_MAX_WIDE; the top limb is not 0;
// 0 <= top < DIGIT_CAPACITY.
int32_t multiply_store_by(const transform_engine& engine, uint64_t* limbs, int32_t count, int32_t top);

// Multiplies the held value (slots 0 to `top`) by a * b, b the number in
// narrow limbs b[0 .. nb) and a a number in limbs, with its kept spectrum
// where there is one (long_number, limb_product.h), and returns the new
// `top`: the pass of a stride whose d! is a factorial the run kept. a * b
// is a product of its own (multiply_to_wide), held in wide limbs in
// `product`, which then serves the pass as its scratch. Where
// `hand_back_kept_spectra`, the kept spectra go back to the system between
// the product and the pass (release_kept_spectra): the last stride's pass,
// over the longest store, is where a run's memory peaks. Writes no slot at
// or beyond DIGIT_CAPACITY, as multiply_store_by.
// Requires: a.limbs not nullptr; as multiply_to_wide, with a * b at most
// LONG_FACTOR_MAX_WIDE wide limbs.
int32_t multiply_store_by_product(const transform_engine& engine, const long_number& a, const uint32_t* b, int32_t nb,
                                  int32_t top, uint64_t* product, bool hand_back_kept_spectra);

// Multiplies the held value, S (slots 0 to `top`), by S * b, b the number in
// narrow limbs b[0 .. nb), and returns the new `top`: the pass of a stride
// whose d! is the store itself. Where it costs fewer transforms, the
// spectrum that the pass takes of S gives, as its first half, the spectrum
// that S * b takes of it; otherwise S * b is a product of its own
// (multiply_to_wide, limb_product.h) and the pass follows. `product` holds
// S * b in wide limbs on the way, and serves the pass as its scratch. Where
// `keep` is not nullptr (spectrum_to_keep), S's spectrum for S * b goes to
// its rows, with its log, for a later product of S (keep->log 0 where the
// pass took none, S * b being a product of its own). Writes no slot at or
// beyond DIGIT_CAPACITY, as multiply_store_by.
// Requires: b's top limb is not 0; S * b has at most LONG_FACTOR_MAX_WIDE
// wide limbs; room in `product` for the wide limbs of S and of b.
int32_t multiply_store_by_itself_times(const transform_engine& engine, const uint32_t* b, int32_t nb, int32_t top,
                                       uint64_t* product, long_spectrum* keep);

// Replaces the held value 1 by the number in limbs[0 .. count) times
// 10^zeros, and returns the new `top`: the number's digits go above `zeros`
// slots of 0. If it does not fit, the program stops with a message on
// standard error.
// Requires: the store holds 1 (top 0); count >= 1; the top limb is not 0.
int32_t replace_one_by(const transform_engine& engine, const uint32_t* limbs, int32_t count, int32_t zeros);

// Writes the held value (slots 0 to `top`) to limbs[0 .. top / NTT_LIMB_DIGITS
// + 1) and returns that count: the store's digits as a limb number, the top
// limb not 0.
// Requires: 0 <= top < DIGIT_CAPACITY.
int32_t read_store(const transform_engine& engine, int32_t top, uint32_t* limbs);
