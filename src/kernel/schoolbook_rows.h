// The inner loop of the schoolbook products (multiply/limb_multiply.cpp),
// written once so that each kernel compiles it with its own instructions:
// the compilers turn its 64-bit products of 32-bit limbs into the vector
// multiplies of each instruction set (with AVX2, four a register where the
// portable build's SSE2 takes two).
#pragma once

#include <cstdint>

// The rows of a schoolbook product that one step adds into its columns:
// each column's sum of their terms is one load and one store of the column.
inline constexpr int32_t SCHOOLBOOK_GROUP_ROWS = 4;

// columns[c] += rows[0] * w[c] + rows[1] * w[c - 1] + rows[2] * w[c - 2] +
// rows[3] * w[c - 3] for every c in [begin, end), modulo 2^64.
inline void add_schoolbook_row_group(const uint32_t* rows, const uint32_t* w, int32_t begin, int32_t end,
                                     uint64_t* columns) {
  static_assert(SCHOOLBOOK_GROUP_ROWS == 4);
  const uint64_t a0 = rows[0];
  const uint64_t a1 = rows[1];
  const uint64_t a2 = rows[2];
  const uint64_t a3 = rows[3];
  for (int32_t c = begin; c < end; ++c) columns[c] += a0 * w[c] + a1 * w[c - 1] + a2 * w[c - 2] + a3 * w[c - 3];
}
