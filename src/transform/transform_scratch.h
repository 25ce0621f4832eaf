// The scratch rows of the products, shared by every product of the layer,
// from the block products' trees to the store pass, so that a run touches
// these pages once: the first write to a fresh page costs far more than the
// arithmetic on it, and a short run would otherwise spend more on that than
// on multiplying. And the spectra that a run keeps for later products.
//
// One product at a time: what a function leaves here lasts only until it
// returns, and no function holds it across a call to another that uses it;
// the kept spectra alone last, until they are handed back.
#pragma once

#include <cstdint>

#include "transform/long_limbs.h"

// An operand's residues modulo each prime, transformed and multiplied in place.
extern uint32_t transform_residues[SHORT_PRIME_COUNT][NTT_LARGEST];
// The other operand's spectrum modulo each prime, from prepare_factor.
extern uint32_t transform_factors[SHORT_PRIME_COUNT][NTT_LARGEST];

// The coefficients of a product are joined from its residues (or summed by
// schoolbook columns) and carried a piece at a time, so that their scratch
// stays two pages however long the product.
inline constexpr int32_t COEFFICIENT_PIECE = 1024;
extern uint64_t coefficient_piece[COEFFICIENT_PIECE];

// The long products' joins are carried a piece of WIDE_PIECE coefficients
// at a time (a whole number of blocks of long_limbs.h) into wide limbs,
// with room for the carry out as one more, and the piece's wide limbs
// become narrow ones here.
inline constexpr int32_t WIDE_PIECE = 256 * WIDE_BLOCK;
extern uint64_t wide_piece[WIDE_PIECE + 1];
extern uint32_t narrow_piece[narrow_count_for(WIDE_PIECE + 1)];

// The long products' scratch (long_ntt.h, modulo all three primes): an
// operand's residues, and the other operand's spectra. A row holds the
// longest transform and a quarter of it more, so that a product just over
// the longest transform can take it whole, as the plan splits such a
// product (transform_plan.h): its lowest coefficients in a transform of
// their own above the longest one. The pages past the longest transform
// are touched only by such a product.
// Each is NTT_PRIME_COUNT rows, held for the program's life
// (platform/reserved_memory.h).
inline constexpr int32_t LONG_SCRATCH_ENTRIES = LONG_LARGEST + LONG_LARGEST / 4;
extern uint32_t (*long_residues)[LONG_SCRATCH_ENTRIES];
extern uint32_t (*long_factors)[LONG_SCRATCH_ENTRIES];

// Asks for large pages for the first `points` entries of every row of
// long_residues and long_factors (platform/large_pages.h), before a long
// product writes them.
// Requires: 1 <= points <= LONG_SCRATCH_ENTRIES.
void prepare_long_scratch_for(int32_t points);

// Hands back to the system the pages of the rows past the longest
// transform, where a product has taken them since the last call
// (platform/large_pages.h): a long pass calls it when it is done, so that a
// run's late passes, which take them for a few coefficients, leave nothing
// resident for the last one, over the longest store, which takes none.
void release_long_scratch_past_longest();

// A number's spectrum in a long transform of 2^log points (long_ntt.h),
// modulo each prime, as the forward transform leaves it: rows[prime][0 ..
// 2^log). A pass that transforms the number keeps it for a later product
// of the same number in a transform of that length; log 0 where nothing is
// kept.
struct long_spectrum {
  uint32_t* rows[NTT_PRIME_COUNT];
  int32_t log;
};

// The spectra a run keeps, each of at most LONG_LARGEST / 2 entries a
// prime: one for each factorial that a run keeps (run/stride_schedule.h).
inline constexpr int32_t KEPT_SPECTRA = 2;
inline constexpr int32_t KEPT_SPECTRUM_ENTRIES = LONG_LARGEST / 2;

// Kept spectrum `index` for a pass to keep a spectrum in: nothing kept yet
// (log 0), its rows ready for large pages.
// Requires: 0 <= index < KEPT_SPECTRA.
long_spectrum& spectrum_to_keep(int32_t index);

// Kept spectrum `index`, or nullptr where none has been kept since the
// spectra were last handed back.
// Requires: 0 <= index < KEPT_SPECTRA.
const long_spectrum* kept_spectrum(int32_t index);

// Hands the kept spectra's pages back to the system (platform/large_pages.h),
// and none is kept after: a run calls it as it starts, and before its last
// pass, over the longest store, where a run's memory peaks.
void release_kept_spectra();
