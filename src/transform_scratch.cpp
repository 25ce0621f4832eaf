/*
 * Static buffers for transform products, with residues and factors in one row per prime.
 */
#include "transform_scratch.h"

uint32_t transform_residues[NTT_PRIME_COUNT][NTT_LARGEST];
uint32_t transform_factors[NTT_PRIME_COUNT][NTT_LARGEST];
uint64_t coefficient_piece[COEFFICIENT_PIECE];
