#include "transform/transform_scratch.h"

uint32_t transform_residues[SHORT_PRIME_COUNT][NTT_LARGEST];
uint32_t transform_factors[SHORT_PRIME_COUNT][NTT_LARGEST];
uint64_t coefficient_piece[COEFFICIENT_PIECE];
uint32_t long_residues[NTT_PRIME_COUNT][LONG_LARGEST];
uint32_t long_factors[NTT_PRIME_COUNT][LONG_LARGEST];
uint64_t wide_piece[WIDE_PIECE + 1];
uint32_t narrow_piece[narrow_count_for(WIDE_PIECE + 1)];
