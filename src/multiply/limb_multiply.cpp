#include "multiply/limb_multiply.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "kernel/transform_kernel.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"
#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

namespace {

// Below this many limbs in the shorter operand, schoolbook columns beat the
// transform (measured on products of similar lengths: doc/performance.md,
// Crossovers).
constexpr int32_t SCHOOLBOOK_LIMBS = 128;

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

// Schoolbook columns: column k sums a[i] * b[k - i]. With fewer than
// SCHOOLBOOK_LIMBS terms, each below BASE^2 = 10^14, a column stays below
// NTT_PRIME_PRODUCT, as a transform's coefficients do. The columns are summed
// and carried a piece at a time, in the transform's coefficient scratch.
static_assert(uint64_t{SCHOOLBOOK_LIMBS} * NTT_LIMB_BASE * NTT_LIMB_BASE < NTT_PRIME_PRODUCT);

// a, with zero rows up to a whole number of groups.
uint32_t padded_rows[SCHOOLBOOK_LIMBS + SCHOOLBOOK_GROUP_ROWS - 1];

// The limbs of b that one piece's columns take, with 0 where b has none, so
// that no term needs a check of its own: entry j is b[j + lowest] for the
// lowest index any term of the piece reads.
uint32_t window[COEFFICIENT_PIECE + SCHOOLBOOK_LIMBS + SCHOOLBOOK_GROUP_ROWS];

// Requires: na < SCHOOLBOOK_LIMBS (the shorter operand first).
int32_t schoolbook_product(const transform_kernel& kernel, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                           uint32_t* product) {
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
      kernel.add_schoolbook_rows(padded_rows + i, window + (rows - 1 - i), begin, end, coefficient_piece);
    }
    carry = kernel.carry_into_limbs(coefficient_piece, piece, carry, product + first);
  }
  return finish_product(count, carry, product);
}

// An operand of a product through the transform, taken by the transform as
// `transform_limbs` limbs: a number in narrow limbs, narrow[0 ..
// narrow_count), as its own limbs or, with `wide`, as the wide limbs
// (long_limbs.h) of a long product; or a number in decimal digits, one a
// slot (digits != nullptr, the store's form), as the wide limbs of a long
// product, read by the kernel; and, for a long product, the operand's
// spectrum where a pass kept it (limb_multiply.h). A part of it, its lowest
// transform limbs, is the same with fewer transform_limbs, and no spectrum.
struct operand {
  const uint32_t* narrow;
  int32_t narrow_count;
  int32_t transform_limbs;
  bool wide;
  const int32_t* digits = nullptr;
  const long_spectrum* spectrum = nullptr;
};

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

// folded_residues for each prime below prime_count, into into[prime]. A
// long product's operand, in digits or in narrow limbs, is converted to its
// wide limbs' residues once for all three primes, its limbs from n on
// passing through into[prime] + n on the way.
// Requires: a.transform_limbs <= 2n; for a long product's operand,
// prime_count == NTT_PRIME_COUNT and room for a.transform_limbs entries in
// each into[prime].
void fold_each_prime(const transform_kernel& kernel, const operand& a, int prime_count, int32_t n,
                     uint32_t* const* into) {
  if (!a.wide) {
    for (int prime = 0; prime < prime_count; ++prime) folded_residues(a, prime, n, into[prime]);
    return;
  }
  const int32_t count = a.transform_limbs;
  assert(prime_count == NTT_PRIME_COUNT && count <= 2 * n);
  if (a.digits != nullptr) {
    kernel.read_wide_residues(a.digits, count, {{into[0], into[1], into[2]}});
  } else {
    wide_residues(a.narrow, a.narrow_count, count, into);
  }
  for (int prime = 0; prime < prime_count; ++prime) {
    uint32_t* residues = into[prime];
    for (int32_t i = n; i < count; ++i) residues[i - n] = add_mod(residues[i - n], residues[i], NTT_PRIMES[prime]);
    std::fill(residues + std::min(count, n), residues + n, 0);
  }
}

// Whether a * b is a square, b the same limbs as a.
bool is_square(const operand& a, const operand& b) {
  return a.narrow == b.narrow && a.digits == b.digits && a.transform_limbs == b.transform_limbs;
}

// x[0 .. 2^log), which holds a's residues modulo NTT_PRIMES[prime] folded
// to 2^log entries (or nothing where a's spectrum is kept for 2^log
// points), becomes those of a * b modulo z^(2^log) - 1, b folded alike;
// factor[0 .. 2^log) takes b's spectrum, from b's folded residues that it
// holds already where b_folded. The transforms of long_ntt.h are those of
// ntt.h up to NTT_LARGEST points.
// Requires: b.transform_limbs <= 2^(log + 1); b in limbs unless b_folded.
void convolve_cyclic(const transform_kernel& kernel, const operand& a, const operand& b, bool b_folded, int32_t log,
                     int prime, uint32_t* x, uint32_t* factor) {
  const int32_t n = int32_t{1} << log;
  if (spectrum_kept(a, log)) {
    if (!b_folded) folded_residues(b, prime, n, factor);
    long_prepare_factor(kernel, factor, std::min(b.transform_limbs, n), log, prime);
    std::copy(a.spectrum->rows[prime], a.spectrum->rows[prime] + n, x);
  } else if (is_square(a, b)) {
    // The one spectrum, scaled as a factor's (the transform is linear), is
    // both.
    long_forward_transform(kernel, x, log, prime);
    std::copy(x, x + n, factor);
    scale_for_inverse(kernel, factor, n, log, prime);
  } else {
    if (!b_folded) folded_residues(b, prime, n, factor);
    long_prepare_factor(kernel, factor, std::min(b.transform_limbs, n), log, prime);
    long_forward_transform(kernel, x, log, prime);
  }
  long_inverse_transform_of_product(kernel, x, factor, log, prime);
}

// Convolves a with b modulo each of the first prime_count primes:
// residues[prime] then holds the residues of the a.transform_limbs +
// b.transform_limbs - 1 coefficients c_k of a * b. The primes are taken one
// after the other, b's spectrum in factors[prime]: a short product gives
// every prime the same factor's pages (the fewer fresh pages a short run
// touches, the sooner it ends); a long one, whose operands are converted to
// residues once for all three primes, one array a prime.
//
// A product that the plan splits, just longer than a power of two n
// (transform_plan.h), takes two transforms in place of one of 2n points:
// the product modulo z^n - 1, in n points, whose coefficient k is c_k + c_(k + n), and its
// lowest count - n coefficients by themselves, from the operands' lowest
// limbs, in at most n / 2 points; c_(k + n) is their difference. The lowest
// coefficients are taken above the first n entries of residues[prime] and
// of factors[prime], within the 2n that the whole product's transform would
// use.
// Requires: b in limbs; room for the plan's entries (plan_convolution) in
// each residues[prime] and factors[prime].
void convolve_each_prime(const transform_kernel& kernel, const operand& a, const operand& b, int prime_count,
                         uint32_t* const* residues, uint32_t* const* factors) {
  const convolution_plan plan = plan_convolution(a.transform_limbs, b.transform_limbs);
  const int32_t log = plan.log;
  const int32_t n = plan.n;
  const int32_t lowest = plan.lowest;
  const int32_t lowest_log = plan.lowest_log;
  const bool b_at_once = b.wide && !is_square(a, b);
  if (!plan.split) {
    if (!spectrum_kept(a, log)) fold_each_prime(kernel, a, prime_count, 2 * n, residues);
    if (b_at_once) fold_each_prime(kernel, b, prime_count, 2 * n, factors);
    for (int prime = 0; prime < prime_count; ++prime)
      convolve_cyclic(kernel, a, b, b_at_once, log, prime, residues[prime], factors[prime]);
    return;
  }
  operand lowest_a = a;
  lowest_a.transform_limbs = std::min(a.transform_limbs, lowest);
  lowest_a.spectrum = nullptr;
  operand lowest_b = b;
  lowest_b.transform_limbs = std::min(b.transform_limbs, lowest);
  // Each operand folded to n first, as its limbs from n on pass through the
  // entries from n on, where its lowest limbs then go.
  const auto above = [n, prime_count](uint32_t* const* arrays) {
    return std::array<uint32_t*, NTT_PRIME_COUNT>{arrays[0] + n, arrays[1] + n,
                                                  prime_count > 2 ? arrays[2] + n : nullptr};
  };
  const std::array<uint32_t*, NTT_PRIME_COUNT> residues_above = above(residues);
  const std::array<uint32_t*, NTT_PRIME_COUNT> factors_above = above(factors);
  if (!spectrum_kept(a, log - 1)) fold_each_prime(kernel, a, prime_count, n, residues);
  fold_each_prime(kernel, lowest_a, prime_count, int32_t{1} << lowest_log, residues_above.data());
  if (b_at_once) {
    fold_each_prime(kernel, b, prime_count, n, factors);
    fold_each_prime(kernel, lowest_b, prime_count, int32_t{1} << lowest_log, factors_above.data());
  }
  for (int prime = 0; prime < prime_count; ++prime) {
    uint32_t* x = residues[prime];
    convolve_cyclic(kernel, lowest_a, lowest_b, b_at_once, lowest_log, prime, x + n, factors_above[prime]);
    convolve_cyclic(kernel, a, b, b_at_once, log - 1, prime, x, factors[prime]);
    unfold_lowest_coefficients(x, n, lowest, prime);
  }
}

// a * b through the two-prime transform, in the short scratch, the
// coefficients joined and carried a piece at a time.
int32_t transform_product(const transform_kernel& kernel, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                          uint32_t* product) {
  uint32_t* const residues[SHORT_PRIME_COUNT] = {transform_residues[0], transform_residues[1]};
  uint32_t* const factors[SHORT_PRIME_COUNT] = {transform_factors[0], transform_factors[0]};
  convolve_each_prime(kernel, {a, na, na, false}, {b, nb, nb, false}, SHORT_PRIME_COUNT, residues, factors);
  const int32_t count = na + nb - 1;
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += COEFFICIENT_PIECE) {
    const int32_t piece = std::min(COEFFICIENT_PIECE, count - first);
    kernel.join_residues(transform_residues[0] + first, transform_residues[1] + first, piece, coefficient_piece);
    carry = kernel.carry_into_limbs(coefficient_piece, piece, carry, product + first);
  }
  return finish_product(count, carry, product);
}

// The long product of a and b modulo all three primes, in wide limbs, in
// the long scratch: long_residues then holds the residues of its
// coefficients, whose count it returns.
int32_t long_convolution(const transform_kernel& kernel, const operand& a, const operand& b) {
  uint32_t* const residues[NTT_PRIME_COUNT] = {long_residues[0], long_residues[1], long_residues[2]};
  uint32_t* const factors[NTT_PRIME_COUNT] = {long_factors[0], long_factors[1], long_factors[2]};
  prepare_long_scratch_for(plan_convolution(a.transform_limbs, b.transform_limbs).entries);
  convolve_each_prime(kernel, a, b, NTT_PRIME_COUNT, residues, factors);
  return a.transform_limbs + b.transform_limbs - 1;
}

const three_residues LONG_COEFFICIENTS = {{long_residues[0], long_residues[1], long_residues[2]}};

// a * b through the long transform modulo all three primes, in wide limbs:
// the coefficients are joined and carried a piece at a time, and each
// piece's wide limbs become narrow ones in the product. The narrow limbs
// that the wide ones give above na + nb are 0, since the product is below
// NTT_LIMB_BASE^(na + nb), and are left out.
int32_t long_product(const transform_kernel& kernel, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                     uint32_t* product) {
  const int32_t count = long_convolution(kernel, {a, na, wide_count_for(na), true}, {b, nb, wide_count_for(nb), true});
  const int32_t room = na + nb;
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, count - first);
    carry = kernel.join_three_and_carry(residues_from(LONG_COEFFICIENTS, first), piece, {}, carry, wide_piece);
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

// A number as a long product's operand, in its wide limbs.
operand long_operand(const long_number& a) {
  if (a.limbs == nullptr)
    return {nullptr, 0, (a.count + LONG_LIMB_DIGITS - 1) / LONG_LIMB_DIGITS, true, a.digits, a.spectrum};
  return {a.limbs, a.count, wide_count_for(a.count), true, nullptr, a.spectrum};
}

// The wide limbs of a product, with its carry out as one more, without
// leading zero limbs (at least 1).
int32_t wide_length(const uint64_t* wide, int32_t count) {
  while (count > 1 && wide[count - 1] == 0) --count;
  return count;
}

// The narrow limbs of a number in digits, digits[0 .. count), into limbs[0
// .. (count + 6) / 7): the whole ones by the kernel, the last by itself.
int32_t narrow_limbs_of_digits(const transform_kernel& kernel, const int32_t* digits, int32_t count, uint32_t* limbs) {
  const int32_t whole = count / NTT_LIMB_DIGITS;
  kernel.read_limbs(digits, whole, limbs);
  if (whole * NTT_LIMB_DIGITS == count) return whole;
  uint32_t last = 0;
  for (int32_t k = count - 1; k >= whole * NTT_LIMB_DIGITS; --k) last = last * 10 + static_cast<uint32_t>(digits[k]);
  limbs[whole] = last;
  return whole + 1;
}

// The products of neighbours short enough for multiply_limbs, which
// writes them here first: every two-prime product fits. The short products
// to wide limbs take the same room, for the product and for an operand in
// digits.
constexpr int32_t NEIGHBOURS_PRODUCT_LIMBS = 2 * NTT_LARGEST;
uint32_t neighbours_product[NEIGHBOURS_PRODUCT_LIMBS];
uint32_t short_operand[NEIGHBOURS_PRODUCT_LIMBS];

}  // namespace

int32_t multiply_limbs(const transform_kernel& kernel, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                       uint32_t* product) {
  assert(na >= 1 && nb >= 1 && wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST);
  if (na < SCHOOLBOOK_LIMBS) return schoolbook_product(kernel, a, na, b, nb, product);
  if (nb < SCHOOLBOOK_LIMBS) return schoolbook_product(kernel, b, nb, a, na, product);
  if (std::min(na, nb) <= NTT_MAX_TERMS && na + nb - 1 <= NTT_LARGEST) {
    return transform_product(kernel, a, na, b, nb, product);
  }
  return long_product(kernel, a, na, b, nb, product);
}

int32_t multiply_neighbours(const transform_kernel& kernel, uint32_t* limbs, int32_t na, int32_t nb) {
  assert(na >= 1 && nb >= 1 && wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST);
  if (na + nb > NEIGHBOURS_PRODUCT_LIMBS) {
    // The long product reads both operands whole before it writes a limb.
    return long_product(kernel, limbs, na, limbs + na, nb, limbs);
  }
  const int32_t count = multiply_limbs(kernel, limbs, na, limbs + na, nb, neighbours_product);
  std::copy(neighbours_product, neighbours_product + count, limbs);
  return count;
}

int32_t multiply_limbs_by_factor(uint32_t* limbs, int32_t count, uint64_t factor) {
  assert(factor >= 1 && factor <= LIMB_FACTOR_LIMIT);
  const uint64_t low = factor % NTT_LIMB_BASE;
  const uint64_t high = factor / NTT_LIMB_BASE;
  uint64_t carry = 0;
  uint64_t below = 0;  // the limb below limb k, as it was
  for (int32_t k = 0; k < count; ++k) {
    const uint64_t value = low * limbs[k] + high * below + carry;
    below = limbs[k];
    carry = value / NTT_LIMB_BASE;
    limbs[k] = static_cast<uint32_t>(value - carry * NTT_LIMB_BASE);
  }
  // What is left is high * the top limb + carry, below 2^63 + 2^40.
  for (uint64_t rest = high * below + carry; rest != 0; rest /= NTT_LIMB_BASE)
    limbs[count++] = static_cast<uint32_t>(rest % NTT_LIMB_BASE);
  return count;
}

int32_t multiply_to_wide(const transform_kernel& kernel, const long_number& a, const uint32_t* b, int32_t nb,
                         uint64_t* product) {
  assert(a.count >= 1 && nb >= 1);
  const bool in_digits = a.digits != nullptr;
  const int32_t na = in_digits ? (a.count + NTT_LIMB_DIGITS - 1) / NTT_LIMB_DIGITS : a.count;
  if (na + nb <= NEIGHBOURS_PRODUCT_LIMBS) {
    const uint32_t* limbs = in_digits ? short_operand : a.limbs;
    if (in_digits) narrow_limbs_of_digits(kernel, a.digits, a.count, short_operand);
    const int32_t count = multiply_limbs(kernel, limbs, na, b, nb, neighbours_product);
    const int32_t wide = wide_count_for(count);
    wide_limbs_of(neighbours_product, count, wide, product);
    return wide_length(product, wide);
  }
  const operand long_b = {b, nb, wide_count_for(nb), true};
  assert(long_operand(a).transform_limbs + long_b.transform_limbs - 1 <= LONG_LARGEST);
  const int32_t count = long_convolution(kernel, long_operand(a), long_b);
  uint64_t carry = 0;
  for (int32_t first = 0; first < count; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, count - first);
    carry = kernel.join_three_and_carry(residues_from(LONG_COEFFICIENTS, first), piece, {}, carry, product + first);
  }
  product[count] = carry;  // below LONG_LIMB_BASE: the product is below LONG_LIMB_BASE^(count + 1)
  return wide_length(product, count + 1);
}
