#include "transform/transform_scratch.h"

#include "kernel/large_pages.h"

uint32_t transform_residues[SHORT_PRIME_COUNT][NTT_LARGEST];
uint32_t transform_factors[SHORT_PRIME_COUNT][NTT_LARGEST];
uint64_t coefficient_piece[COEFFICIENT_PIECE];
alignas(LARGE_PAGE_BYTES) uint32_t long_residues[NTT_PRIME_COUNT][LONG_LARGEST];
alignas(LARGE_PAGE_BYTES) uint32_t long_factors[NTT_PRIME_COUNT][LONG_LARGEST];
uint64_t wide_piece[WIDE_PIECE + 1];
uint32_t narrow_piece[narrow_count_for(WIDE_PIECE + 1)];

namespace {

// The long products' scratch in large pages: only runs long enough for
// long products touch it.
const bool SCRATCH_ASKED_FOR_LARGE_PAGES = [] {
  ask_for_large_pages(long_residues, sizeof long_residues);
  ask_for_large_pages(long_factors, sizeof long_factors);
  return true;
}();

}  // namespace
