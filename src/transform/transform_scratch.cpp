/*
 * Defines the scratch the transforms share and governs which of its pages stay in use. The short
 * products' arrays are plain static storage, while the long rows and kept spectra are pointers
 * that get their memory during static initialisation. Asking for large pages and handing pages
 * back are paired through small pieces of state: a flag for the rows' tails, and each spectrum's
 * log.
 */
#include "transform/transform_scratch.h"

#include <cassert>
#include <cstddef>

#include "platform/large_pages.h"
#include "platform/reserved_memory.h"

uint32_t transform_residues[SHORT_PRIME_COUNT][NTT_LARGEST];
uint32_t transform_factors[SHORT_PRIME_COUNT][NTT_LARGEST];
uint64_t coefficient_piece[COEFFICIENT_PIECE];
uint32_t (*long_residues)[LONG_SCRATCH_ENTRIES] = nullptr;
uint32_t (*long_factors)[LONG_SCRATCH_ENTRIES] = nullptr;
uint64_t wide_piece[WIDE_PIECE + 1];
uint32_t narrow_piece[narrow_count_for(WIDE_PIECE + 1)];

namespace {

// Sized from the array type, because sizeof long_residues would give only the size of a pointer.
constexpr std::size_t LONG_ROWS_BYTES = sizeof(uint32_t[NTT_PRIME_COUNT][LONG_SCRATCH_ENTRIES]);
// The constant exists for its initialiser, which makes the call before a product can index the
// rows.
[[maybe_unused]] const bool LONG_RESIDUES_HELD = hold_for_life(long_residues, LONG_ROWS_BYTES, LARGE_PAGE_BYTES);
[[maybe_unused]] const bool LONG_FACTORS_HELD = hold_for_life(long_factors, LONG_ROWS_BYTES, LARGE_PAGE_BYTES);

large_page_use residue_rows_use[NTT_PRIME_COUNT];
large_page_use factor_rows_use[NTT_PRIME_COUNT];

// Whether a product has taken the rows past the longest transform since they
// were last handed back.
bool taken_past_longest = false;

// The rows' entries past the longest transform, as bytes; whole large pages.
constexpr std::size_t PAST_LONGEST_BYTES = (LONG_SCRATCH_ENTRIES - LONG_LARGEST) * sizeof long_residues[0][0];
// Together these make a whole row a multiple of the large page too, so if the first row starts on
// a large page boundary, each row and each tail does.
static_assert(LONG_LARGEST * sizeof long_residues[0][0] % LARGE_PAGE_BYTES == 0 &&
              PAST_LONGEST_BYTES % LARGE_PAGE_BYTES == 0);

uint32_t (*kept_spectrum_rows)[NTT_PRIME_COUNT][KEPT_SPECTRUM_ENTRIES] = nullptr;
[[maybe_unused]] const bool KEPT_SPECTRA_HELD = hold_for_life(
    kept_spectrum_rows, sizeof(uint32_t[KEPT_SPECTRA][NTT_PRIME_COUNT][KEPT_SPECTRUM_ENTRIES]), LARGE_PAGE_BYTES);
long_spectrum kept_spectra[KEPT_SPECTRA];
large_page_use kept_spectrum_use[KEPT_SPECTRA][NTT_PRIME_COUNT];

}  // namespace

void prepare_long_scratch_for(int32_t points) {
  assert(points >= 1 && points <= LONG_SCRATCH_ENTRIES);
  // Exactly LONG_LARGEST points end where the tail begins, so only a longer transform sets the
  // flag.
  if (points > LONG_LARGEST) taken_past_longest = true;
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const std::size_t bytes = static_cast<std::size_t>(points) * sizeof long_residues[0][0];
    ask_for_large_pages_for(long_residues[prime], bytes, sizeof long_residues[prime], residue_rows_use[prime]);
    ask_for_large_pages_for(long_factors[prime], bytes, sizeof long_factors[prime], factor_rows_use[prime]);
  }
}

void release_long_scratch_past_longest() {
  if (!taken_past_longest) return;
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    // The offset counts entries, but the length is in bytes.
    release_pages(long_residues[prime] + LONG_LARGEST, PAST_LONGEST_BYTES);
    release_pages(long_factors[prime] + LONG_LARGEST, PAST_LONGEST_BYTES);
  }
  taken_past_longest = false;
}

long_spectrum& spectrum_to_keep(int32_t index) {
  assert(index >= 0 && index < KEPT_SPECTRA);
  long_spectrum& kept = kept_spectra[index];
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    kept.rows[prime] = kept_spectrum_rows[index][prime];
    ask_for_large_pages_for(kept.rows[prime], sizeof kept_spectrum_rows[index][prime],
                            sizeof kept_spectrum_rows[index][prime], kept_spectrum_use[index][prime]);
  }
  // Forgets what this index held before; kept_spectrum returns nullptr for it until the caller
  // stores a positive log.
  kept.log = 0;
  return kept;
}

const long_spectrum* kept_spectrum(int32_t index) {
  assert(index >= 0 && index < KEPT_SPECTRA);
  return kept_spectra[index].log > 0 ? &kept_spectra[index] : nullptr;
}

void release_kept_spectra() {
  for (int32_t index = 0; index < KEPT_SPECTRA; ++index) {
    if (kept_spectra[index].log == 0) continue;
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime)
      release_pages(kept_spectrum_rows[index][prime], sizeof kept_spectrum_rows[index][prime]);
    // Without this, kept_spectrum would still offer rows whose pages have been given up.
    kept_spectra[index].log = 0;
  }
}
