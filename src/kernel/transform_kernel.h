// The kernel layer (src/kernel/): the code for each instruction set. This
// folder holds what every kernel shares: this interface, the arithmetic
// modulo the primes and the primes themselves, the joins and splits, the
// portable kernel and the body that the vector kernels are written once in;
// x86/ holds the x86-64 kernels (SSE2, AVX2, AVX-512, with the AVX-512
// sweep), arm/ the NEON kernel. This folder calls no other layer.
//
// The inner loops of the block multiply, one set per instruction set: the
// transforms of ntt.h with their pointwise product, the residues joined into
// coefficients, the carry pass from coefficients to limbs, the long
// products' join and carry, and the conversion between the store's digits
// and limbs. Every kernel gives the same values, bit for bit; the portable
// one runs anywhere, and each of the others on the processors that have its
// instructions (run_engine.h chooses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/transform_primes.h"

// A prime of the transform and the constant its Montgomery products use.
struct prime_constants {
  uint32_t p;
  uint32_t montgomery_factor;  // -p^-1 mod 2^32
};

// Roots for one prime and direction: entry len + j, for len a power of two
// below NTT_LARGEST and j < len, is w^j for the root w of order 2 * len (its
// inverse for the inverse transform), beside its Shoup quotient
// floor(w^j * 2^32 / p).
struct root_table {
  uint32_t root[NTT_LARGEST];
  uint32_t quotient[NTT_LARGEST];
};

// A fixed multiplier w < p, a power of a root of unity or the inverse
// transform's scale 2^-k, beside its Shoup quotient floor(w * 2^32 / p).
struct shoup_twiddle {
  uint32_t value;
  uint32_t quotient;
};

// Rows of values at a fixed distance: row r begins at first + r * stride.
template <typename value_type>
struct strided_rows {
  value_type* first;
  std::ptrdiff_t stride;
};

// The rows of a strip of `width` values a row, one after the other.
inline strided_rows<uint32_t> strip_rows(uint32_t* strip, int32_t width) { return {strip, width}; }

// The same rows, to be read only.
inline strided_rows<const uint32_t> read_only(strided_rows<uint32_t> rows) { return {rows.first, rows.stride}; }

// The twiddles that a long transform applies to a strip between its column
// and row transforms: row r's own twiddle by_row[r], and value j of row r's
// twiddle values[r * width + j] beside its Shoup quotient
// quotients[r * width + j].
struct strip_twiddles {
  const shoup_twiddle* by_row;
  const uint32_t* values;
  const uint32_t* quotients;
};

// Coefficients known by their residues modulo each of the three primes:
// modulo[k][i] is coefficient i's residue modulo NTT_PRIMES[k].
struct three_residues {
  static_assert(NTT_PRIME_COUNT == 3);
  const uint32_t* modulo[NTT_PRIME_COUNT];
};

// The same residues from coefficient `first` on.
inline three_residues residues_from(const three_residues& residues, std::ptrdiff_t first) {
  return {{residues.modulo[0] + first, residues.modulo[1] + first, residues.modulo[2] + first}};
}

// Where values' residues modulo the three primes are written: value i's
// residue modulo NTT_PRIMES[k] goes to modulo[k][i].
struct three_residue_rows {
  static_assert(NTT_PRIME_COUNT == 3);
  uint32_t* modulo[NTT_PRIME_COUNT];
};

// The same rows from value `first` on.
inline three_residue_rows rows_from(const three_residue_rows& residues, std::ptrdiff_t first) {
  return {{residues.modulo[0] + first, residues.modulo[1] + first, residues.modulo[2] + first}};
}

struct transform_kernel {
  // The contract of forward_transform, with the roots of every level the
  // transform uses in `roots`, and the spectrum in the kernel's own order:
  // bit-reversed order with the places of each block of SPECTRUM_BLOCK
  // values rearranged, the value of place i at spectrum_place(i), which the
  // pointwise product does not mind and inverse_of_product takes back.
  // Requires: log >= TRANSFORM_KERNEL_SMALLEST_LOG.
  void (*forward)(uint32_t* a, int32_t log, const root_table& roots, uint32_t p);
  // Where forward puts the value that bit-reversed order puts at place i, a
  // place of the same block (i itself in the portable kernel): the vector
  // kernels leave each block's values as their last level leaves them in
  // registers, with no rearrangement of their own.
  int32_t (*spectrum_place)(int32_t i);
  // The contract of inverse_transform_of_product, likewise.
  void (*inverse_of_product)(uint32_t* a, const uint32_t* factor, int32_t log, const root_table& roots,
                             const prime_constants& constants);
  // values[i] = values[i] * by mod p for every i < count: a factor's
  // residues scaled for the inverse transform (ntt.h).
  // Requires: every value below p.
  void (*scale)(uint32_t* values, int32_t count, const shoup_twiddle& by, uint32_t p);
  // coefficients[i], for every i < count, is the value below
  // NTT_PRIME_PRODUCT whose residues are r0[i] modulo NTT_PRIMES[0] and r1[i]
  // modulo NTT_PRIMES[1].
  void (*join_residues)(const uint32_t* r0, const uint32_t* r1, int32_t count, uint64_t* coefficients);
  // limbs[i] = the value of slots[7i .. 7i + 7), least significant first, for
  // every i < count.
  void (*read_limbs)(const int32_t* slots, int32_t count, uint32_t* limbs);
  // The reverse: slots[7i .. 7i + 7) = the digits of limbs[i] < NTT_LIMB_BASE.
  void (*write_limbs)(const uint32_t* limbs, int32_t count, int32_t* slots);
  // The store's digits straight to a long product's operand: wide limb i,
  // the value of slots[10i .. 10i + 10) least significant first, modulo
  // each prime, written to residues.modulo[k][i] for every i < count.
  void (*read_wide_residues)(const int32_t* slots, int32_t count, const three_residue_rows& residues);
  // A long product's limbs straight to the store: slots[10i .. 10i + 10) =
  // the digits of wide[i] < LONG_LIMB_BASE, for every i < count.
  void (*write_wide_limbs)(const uint64_t* wide, int32_t count, int32_t* slots);
  // The store's digits as text, the highest first: text[i] = '0' +
  // slots[count - 1 - i] for every i < count.
  void (*digits_to_text)(const int32_t* slots, int32_t count, char* text);
  // A long product's limbs as another's operand: wide[i] < LONG_LIMB_BASE
  // modulo each prime, written to residues.modulo[k][i] for every i < count.
  void (*residues_of_wide_limbs)(const uint64_t* wide, int32_t count, const three_residue_rows& residues);
  // Carries coefficients[0 .. count), plus `carry` into the first, into
  // limbs below NTT_LIMB_BASE, and returns the carry out of the last.
  // Requires: every coefficient below 2 * NTT_PRIME_PRODUCT (< 2^63), and
  // carry below 2^40.
  uint64_t (*carry_into_limbs)(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs);
  // One step of a schoolbook product's columns: the terms of four rows
  // added to columns[begin .. end), as add_schoolbook_row_group
  // (schoolbook_rows.h) adds them.
  void (*add_schoolbook_rows)(const uint32_t* rows, const uint32_t* w, int32_t begin, int32_t end, uint64_t* columns);
  // The join of a long product (three_prime_join.h): coefficients 0 to
  // count - 1 of `residues`, each with addends[i] where there is one and the
  // first with `carry`, are carried into wide limbs below LONG_LIMB_BASE,
  // and the carry out of the last is returned.
  // Requires: every coefficient below LONG_LARGEST * (LONG_LIMB_BASE - 1)^2,
  // as a long product's are; every addend below LONG_LIMB_BASE; at most
  // count addends.
  uint64_t (*join_three_and_carry)(const three_residues& residues, int32_t count, std::span<const uint64_t> addends,
                                   uint64_t carry, uint64_t* limbs);

  // The column loops of the long transforms (long_ntt.h), on a strip of
  // 2^rows_log rows of `width` values, with the twiddles between the
  // columns and the rows. Forward: each column is transformed as `forward`
  // transforms an array (natural order in, bit-reversed out), with the
  // roots of every level in `roots`, its rows read from `from` (as the first
  // level reads them, so that gathering the strip costs no pass of its
  // own); then value j of row r, times twiddles.by_row[r] and its own
  // twiddle, is written as value j of row r of `to`. `strip` holds the
  // levels between; from and to may be the same rows.
  // Requires: 1 <= rows_log <= NTT_LARGEST_LOG; width a multiple of
  // COLUMN_WIDTH_MULTIPLE; every value and twiddle below p.
  void (*forward_columns)(strided_rows<const uint32_t> from, uint32_t* strip, strided_rows<uint32_t> to,
                          int32_t rows_log, int32_t width, const root_table& roots, const strip_twiddles& twiddles,
                          uint32_t p);
  // The reverse: each value of `from` times its twiddles, then the columns'
  // levels as `inverse_of_product` takes them after its pointwise product
  // (bit-reversed order in, natural out, unscaled), the last writing to
  // `to`.
  void (*inverse_columns)(strided_rows<const uint32_t> from, uint32_t* strip, strided_rows<uint32_t> to,
                          int32_t rows_log, int32_t width, const root_table& roots, const strip_twiddles& twiddles,
                          uint32_t p);
};

// Every strip of the column loops is this many values wide, or a multiple:
// a whole number of registers of the widest kernel.
inline constexpr int32_t COLUMN_WIDTH_MULTIPLE = 16;

// Transforms shorter than 2^TRANSFORM_KERNEL_SMALLEST_LOG points always run
// the portable loops.
inline constexpr int32_t TRANSFORM_KERNEL_SMALLEST_LOG = 5;

// The blocks within which a kernel's spectrum order differs from
// bit-reversed order: the values of two groups of the widest kernel's
// registers.
inline constexpr int32_t SPECTRUM_BLOCK = 32;
static_assert(SPECTRUM_BLOCK <= int32_t{1} << TRANSFORM_KERNEL_SMALLEST_LOG);

// The portable kernel, in plain C++.
extern const transform_kernel PORTABLE_KERNEL;
