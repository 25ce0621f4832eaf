#include "transform/convolution.h"

#include <algorithm>
#include <cassert>

#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"

namespace {

// Ends a product of `count` limbs whose carry pass left `carry`: writes the
// carry's limbs above them and returns the limb count without leading zeros
// (at least 1).
int32_t finish_product(int32_t count, uint64_t carry, uint32_t* product) {
  int32_t length = count;
  while (carry != 0) {
    product[length++] = static_cast<uint32_t>(carry % NTT_LIMB_BASE);
    carry /= NTT_LIMB_BASE;
  }
  while (length > 1 && product[length - 1] == 0) --length;
  return length;
}

// Schoolbook columns: with at most SCHOOLBOOK_MOST_LIMBS terms, each below
// BASE^2 = 10^14, a column stays below NTT_PRIME_PRODUCT, as a transform's
// coefficients do (transform_plan.h). The columns are summed and carried a
// piece at a time, in the transform's coefficient scratch.

// a, with zero rows up to a whole number of groups.
uint32_t padded_rows[SCHOOLBOOK_MOST_LIMBS + SCHOOLBOOK_GROUP_ROWS - 1];

// The limbs of b that one piece's columns take, with 0 where b has none, so
// that no term needs a check of its own: entry j is b[j + lowest] for the
// lowest index any term of the piece reads.
uint32_t window[COEFFICIENT_PIECE + SCHOOLBOOK_MOST_LIMBS + SCHOOLBOOK_GROUP_ROWS];

// Whether a's spectrum is kept for a transform of 2^log points.
bool spectrum_kept(const operand& a, int32_t log) { return a.spectrum != nullptr && a.spectrum->log == log; }

// into[0 .. n) = the operand's transform limbs modulo NTT_PRIMES[prime],
// folded to n entries (reduced modulo z^n - 1): limb k adds into entry k mod n.
// Requires: a in limbs; a.transform_limbs <= 2n.
void folded_residues(const operand& a, int prime, int32_t n, uint32_t* into) {
  assert(a.digits == nullptr);
  if (a.wide) {
    folded_wide_residues(a.narrow, a.narrow_count, a.transform_limbs, prime, n, into);
    return;
  }
  const int32_t count = a.transform_limbs;
  assert(count <= 2 * n);
  const uint32_t p = NTT_PRIMES[prime];
  std::copy(a.narrow, a.narrow + std::min(count, n), into);
  std::fill(into + std::min(count, n), into + n, 0);
  for (int32_t i = n; i < count; ++i) into[i - n] = add_mod(into[i - n], a.narrow[i], p);  // limbs are below p
}

// folded_residues for each prime below prime_count, into into[prime] +
// offset. A long product's operand, in digits or in narrow limbs, is
// converted to its wide limbs' residues once for all three primes, its
// limbs from n on passing through into[prime] + offset + n on the way.
// Requires: a.transform_limbs <= 2n; for a long product's operand,
// prime_count == NTT_PRIME_COUNT and room for a.transform_limbs entries in
// each row.
void fold_each_prime(const transform_engine& engine, const operand& a, int prime_count, int32_t n,
                     uint32_t* const* into, int32_t offset) {
  if (!a.wide) {
    for (int prime = 0; prime < prime_count; ++prime) folded_residues(a, prime, n, into[prime] + offset);
    return;
  }
  const int32_t count = a.transform_limbs;
  assert(prime_count == NTT_PRIME_COUNT && count <= 2 * n);
  uint32_t* const rows[NTT_PRIME_COUNT] = {into[0] + offset, into[1] + offset, into[2] + offset};
  if (a.digits != nullptr) {
    engine.kernel.read_wide_residues(a.digits, count, {{rows[0], rows[1], rows[2]}});
  } else {
    wide_residues(a.narrow, a.narrow_count, count, rows);
  }
  for (int prime = 0; prime < prime_count; ++prime) {
    uint32_t* residues = rows[prime];
    for (int32_t i = n; i < count; ++i) residues[i - n] = add_mod(residues[i - n], residues[i], NTT_PRIMES[prime]);
    std::fill(residues + std::min(count, n), residues + n, 0);
  }
}

// Whether a * b is a square, b the same limbs as a.
bool is_square(const operand& a, const operand& b) {
  return a.narrow == b.narrow && a.digits == b.digits && a.transform_limbs == b.transform_limbs;
}

// The operand's lowest `lowest` limbs, as a number of their own.
operand lowest_of(const operand& a, int32_t lowest) {
  operand part = a;
  part.transform_limbs = std::min(a.transform_limbs, lowest);
  part.spectrum = nullptr;
  return part;
}

}  // namespace

product_shape shape_of(const convolution_plan& plan) {
  if (!plan.split) return {plan.log, {0, 0}};
  return {plan.log - 1, {plan.lowest, plan.lowest_log}};
}

int32_t schoolbook_product(const transform_engine& engine, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                           uint32_t* product) {
  assert(na >= 1 && na <= SCHOOLBOOK_MOST_LIMBS && nb >= 1);
  const int32_t count = na + nb - 1;
  const int32_t rows = (na + SCHOOLBOOK_GROUP_ROWS - 1) / SCHOOLBOOK_GROUP_ROWS * SCHOOLBOOK_GROUP_ROWS;
  std::copy(a, a + na, padded_rows);
  std::fill(padded_rows + na, padded_rows + rows, 0);
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += COEFFICIENT_PIECE) {
    const int32_t piece = std::min(COEFFICIENT_PIECE, count - first);
    // Column first + c takes b[first + c - i] from row i < rows.
    const int32_t lowest = first - (rows - 1);
    const int32_t window_length = piece + rows - 1;
    const int32_t b_begin = std::clamp(-lowest, 0, window_length);  // where b's limbs lie in the window
    const int32_t b_end = std::clamp(nb - lowest, b_begin, window_length);
    std::fill(window, window + b_begin, 0);
    std::copy(b + lowest + b_begin, b + lowest + b_end, window + b_begin);
    std::fill(window + b_end, window + window_length, 0);
    std::fill(coefficient_piece, coefficient_piece + piece, 0);
    for (int32_t i = 0; i < rows; i += SCHOOLBOOK_GROUP_ROWS) {
      // Row i + r meets b in the columns i + r .. i + r + nb - 1.
      const int32_t begin = std::max(0, i - first);
      const int32_t end = std::min(piece, i + SCHOOLBOOK_GROUP_ROWS - 1 + nb - first);
      engine.kernel.add_schoolbook_rows(padded_rows + i, window + (rows - 1 - i), begin, end, coefficient_piece);
    }
    carry = engine.kernel.carry_into_limbs(coefficient_piece, piece, carry, product + first);
  }
  return finish_product(count, carry, product);
}

void copy_lowest(const uint32_t* from, int32_t count, const coefficients_past& past, uint32_t* to) {
  const int32_t taken = std::min(count, past.lowest);
  std::copy(from, from + taken, to);
  std::fill(to + taken, to + (int32_t{1} << past.lowest_log), 0);
}

void prepare_factor_rows(const transform_engine& engine, const product_shape& shape, uint32_t* factor, int32_t count,
                         uint32_t* lowest, int32_t lowest_count, int prime) {
  if (shape.past.lowest > 0) long_prepare_factor(engine, lowest, lowest_count, shape.past.lowest_log, prime);
  long_prepare_factor(engine, factor, count, shape.log, prime);
}

void forward_rows(const transform_engine& engine, const product_shape& shape, uint32_t* values, bool whole_transformed,
                  int prime) {
  if (shape.past.lowest > 0) long_forward_transform(engine, values + (1 << shape.log), shape.past.lowest_log, prime);
  if (!whole_transformed) long_forward_transform(engine, values, shape.log, prime);
}

void square_factor_rows(const transform_engine& engine, const product_shape& shape, const uint32_t* values,
                        uint32_t* factor, uint32_t* lowest, int prime) {
  const int32_t n = int32_t{1} << shape.log;
  std::copy(values, values + n, factor);
  scale_for_inverse(engine, factor, n, shape.log, prime);
  if (shape.past.lowest > 0) {
    const int32_t lowest_points = int32_t{1} << shape.past.lowest_log;
    std::copy(values + n, values + n + lowest_points, lowest);
    scale_for_inverse(engine, lowest, lowest_points, shape.past.lowest_log, prime);
  }
}

void inverse_rows(const transform_engine& engine, const product_shape& shape, uint32_t* values, const uint32_t* factor,
                  const uint32_t* lowest, int prime) {
  const int32_t n = int32_t{1} << shape.log;
  if (shape.past.lowest > 0)
    long_inverse_transform_of_product(engine, values + n, lowest, shape.past.lowest_log, prime);
  long_inverse_transform_of_product(engine, values, factor, shape.log, prime);
  unfold_lowest_coefficients(values, n, shape.past.lowest, prime);
}

// A product that the plan splits, just longer than a power of two n, takes
// two transforms in place of one of 2n points: the product modulo z^n - 1,
// in n points, whose coefficient k is c_k + c_(k + n), and its lowest
// count - n coefficients by themselves, from the operands' lowest limbs, in
// at most n / 2 points above the first n entries of each row, within the 2n
// that the whole product's transform would use; c_(k + n) is their
// difference. Each operand is folded to n first, as its limbs from n on
// pass through the entries from n on, where its lowest limbs then go.
void convolve(const transform_engine& engine, const convolution_plan& plan, const operand& a, const operand& b,
              int prime_count, uint32_t* const* residues, uint32_t* const* factors) {
  const product_shape shape = shape_of(plan);
  const int32_t n = int32_t{1} << shape.log;
  const coefficients_past& past = shape.past;
  const int32_t lowest_points = past.lowest > 0 ? int32_t{1} << past.lowest_log : 0;
  const operand lowest_a = lowest_of(a, past.lowest);
  const operand lowest_b = lowest_of(b, past.lowest);
  const bool square = is_square(a, b);
  const bool kept = !square && spectrum_kept(a, shape.log);
  const bool b_at_once = b.wide && !square;
  if (!kept) fold_each_prime(engine, a, prime_count, n, residues, 0);
  if (past.lowest > 0) fold_each_prime(engine, lowest_a, prime_count, lowest_points, residues, n);
  if (b_at_once) {
    fold_each_prime(engine, b, prime_count, n, factors, 0);
    if (past.lowest > 0) fold_each_prime(engine, lowest_b, prime_count, lowest_points, factors, n);
  }
  for (int prime = 0; prime < prime_count; ++prime) {
    uint32_t* const x = residues[prime];
    uint32_t* const factor = factors[prime];
    if (square) {
      forward_rows(engine, shape, x, false, prime);
      square_factor_rows(engine, shape, x, factor, factor + n, prime);
    } else {
      if (!b_at_once) {
        folded_residues(b, prime, n, factor);
        if (past.lowest > 0) folded_residues(lowest_b, prime, lowest_points, factor + n);
      }
      prepare_factor_rows(engine, shape, factor, std::min(b.transform_limbs, n), factor + n, lowest_b.transform_limbs,
                          prime);
      if (kept) std::copy(a.spectrum->rows[prime], a.spectrum->rows[prime] + n, x);
      forward_rows(engine, shape, x, kept, prime);
    }
    inverse_rows(engine, shape, x, factor, factor + n, prime);
  }
}

int32_t carry_short_product(const transform_engine& engine, int32_t count, uint32_t* product) {
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += COEFFICIENT_PIECE) {
    const int32_t piece = std::min(COEFFICIENT_PIECE, count - first);
    engine.kernel.join_residues(transform_residues[0] + first, transform_residues[1] + first, piece, coefficient_piece);
    carry = engine.kernel.carry_into_limbs(coefficient_piece, piece, carry, product + first);
  }
  return finish_product(count, carry, product);
}

// The coefficients are joined and carried a piece at a time, and each
// piece's wide limbs become narrow ones in the product. The narrow limbs
// that the wide ones give above `room` are 0, since the product is below
// NTT_LIMB_BASE^room, and are left out.
int32_t carry_long_product(const transform_engine& engine, int32_t count, int32_t room, uint32_t* product) {
  const three_residues coefficients = {{long_residues[0], long_residues[1], long_residues[2]}};
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, count - first);
    carry = engine.kernel.join_three_and_carry(residues_from(coefficients, first), piece, {}, carry, wide_piece);
    int32_t limbs = piece;
    // The carry out of the last coefficient is one wide limb more: the
    // product is below LONG_LIMB_BASE^(count + 1).
    if (first + piece == count) wide_piece[limbs++] = carry;
    narrow_limbs_of(wide_piece, limbs, narrow_piece);
    const int32_t at = first / WIDE_BLOCK * NARROW_BLOCK;
    const int32_t narrow = std::min(narrow_count_for(limbs), room - at);
    assert(
        std::all_of(narrow_piece + narrow, narrow_piece + narrow_count_for(limbs), [](uint32_t l) { return l == 0; }));
    std::copy(narrow_piece, narrow_piece + narrow, product + at);
  }
  return finish_product(room, 0, product);
}

int32_t carry_long_product_to_wide(const transform_engine& engine, const three_residues& coefficients, int32_t count,
                                   uint64_t* product) {
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, count - first);
    carry = engine.kernel.join_three_and_carry(residues_from(coefficients, first), piece, {}, carry, product + first);
  }
  product[count] = carry;  // below LONG_LIMB_BASE: the product is below LONG_LIMB_BASE^(count + 1)
  int32_t length = count + 1;
  while (length > 1 && product[length - 1] == 0) --length;
  return length;
}
