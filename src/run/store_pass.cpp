#include "run/store_pass.h"

#include <algorithm>
#include <cassert>

#include "kernel/transform_kernel.h"
#include "multiply/block_product.h"
#include "multiply/limb_multiply.h"
#include "store/digit_store.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"
#include "transform/ntt.h"
#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

namespace {

// A store whose product with the block product fits the transform of
// CHUNK_SPAN times the block product is multiplied in one product, by
// multiply_limbs, which takes a product just over a power of two in less
// than twice its points.
constexpr int32_t SHORT_STORE_LIMBS = (CHUNK_SPAN - 1) * BLOCK_PRODUCT_MAX_LIMBS + 1;
uint32_t short_store[SHORT_STORE_LIMBS];
uint32_t short_product[SHORT_STORE_LIMBS + BLOCK_PRODUCT_MAX_LIMBS];
// A short factor's narrow limbs (its wide ones may give one more, 0).
uint32_t short_factor[BLOCK_PRODUCT_MAX_LIMBS + 1];

// Limb `index` of the store: its NTT_LIMB_DIGITS slots as one number; slots
// at or beyond DIGIT_CAPACITY count as 0.
uint32_t read_store_limb(int64_t index) {
  const int64_t first = index * NTT_LIMB_DIGITS;
  uint32_t limb = 0;
  for (int64_t slot = std::min<int64_t>(first + NTT_LIMB_DIGITS, DIGIT_CAPACITY) - 1; slot >= first; --slot)
    limb = limb * 10 + static_cast<uint32_t>(digit_store[slot]);
  return limb;
}

// Writes `limb` (below NTT_LIMB_BASE) to the slots of limb `index`, one digit
// per slot. Stops the program rather than put a digit other than 0 at or
// beyond DIGIT_CAPACITY.
void write_store_limb(int64_t index, uint32_t limb) {
  for (int64_t slot = index * NTT_LIMB_DIGITS; slot < (index + 1) * NTT_LIMB_DIGITS; ++slot) {
    if (slot >= DIGIT_CAPACITY) {
      if (limb != 0) stop_on_full_store();
      return;
    }
    digit_store[slot] = static_cast<int32_t>(limb % 10);
    limb /= 10;
  }
}

// The store's limbs that lie wholly below DIGIT_CAPACITY.
constexpr int64_t WHOLE_LIMBS = DIGIT_CAPACITY / NTT_LIMB_DIGITS;

// limbs[0 .. count) = the store's limbs from `start` on.
void read_store_limbs(const transform_kernel& kernel, int64_t start, int32_t count, uint32_t* limbs) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(WHOLE_LIMBS - start, 0, count));
  kernel.read_limbs(digit_store + start * NTT_LIMB_DIGITS, whole, limbs);
  for (int32_t i = whole; i < count; ++i) limbs[i] = read_store_limb(start + i);
}

// Writes limbs[0 .. count) to the store's limbs from `start` on, as
// write_store_limb does.
void write_store_limbs(const transform_kernel& kernel, int64_t start, int32_t count, const uint32_t* limbs) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(WHOLE_LIMBS - start, 0, count));
  kernel.write_limbs(limbs, whole, digit_store + start * NTT_LIMB_DIGITS);
  for (int32_t i = whole; i < count; ++i) write_store_limb(start + i, limbs[i]);
}

// The new `top` once every limb below `end_limb` has been written.
int32_t top_below(int64_t end_limb) {
  return end_pass(static_cast<int32_t>(std::min<int64_t>(end_limb * NTT_LIMB_DIGITS, DIGIT_CAPACITY)));
}

// The held value, of `store_limbs` limbs, times a block product of `count`,
// in one product.
// Requires: store_limbs + count - 1 <= CHUNK_SPAN * count.
int32_t multiply_short_store(const transform_kernel& kernel, const uint32_t* limbs, int32_t count,
                             int32_t store_limbs) {
  read_store_limbs(kernel, 0, store_limbs, short_store);
  const int32_t length = multiply_limbs(kernel, short_store, store_limbs, limbs, count, short_product);
  write_store_limbs(kernel, 0, length, short_product);
  return top_below(length);
}

// The store as wide limbs: wide limb k holds slots [10k, 10k + 10), which
// the kernels read and write straight from and to the digits.
static_assert(DIGIT_CAPACITY % LONG_LIMB_DIGITS == 0, "a wide limb never straddles the end of the store");
constexpr int64_t STORE_WIDE_LIMBS = DIGIT_CAPACITY / LONG_LIMB_DIGITS;

int32_t* wide_limb_slots(int64_t index) { return digit_store + index * LONG_LIMB_DIGITS; }

// long_residues[prime][0 .. count) = the store's wide limbs from `start` on,
// modulo each prime.
// Requires: start + count <= STORE_WIDE_LIMBS.
void read_store_wide(const transform_kernel& kernel, int64_t start, int32_t count) {
  assert(start + count <= STORE_WIDE_LIMBS);
  kernel.read_wide_residues(wide_limb_slots(start), count, {{long_residues[0], long_residues[1], long_residues[2]}});
}

// Writes the wide limbs wide[0 .. count) to the store's wide limbs from
// `start` on. Stops the program rather than put a limb other than 0 at or
// beyond DIGIT_CAPACITY.
void write_store_wide(const transform_kernel& kernel, int64_t start, const uint64_t* wide, int32_t count) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(STORE_WIDE_LIMBS - start, 0, count));
  kernel.write_wide_limbs(wide, whole, wide_limb_slots(start));
  if (std::any_of(wide + whole, wide + count, [](uint64_t limb) { return limb != 0; })) stop_on_full_store();
}

static_assert(int64_t{LONG_FACTOR_MAX_WIDE} * 16 <= int64_t{LONG_LARGEST} * 9,
              "the transform for the longest factor fits, with a chunk of at least 7/16 of it");

// The store's length in wide limbs, the digits above the held value being 0.
int32_t store_wide_limbs(int32_t top) { return top / LONG_LIMB_DIGITS + 1; }

// The chunk's product, in long_residues, joined with the overlap (none for
// the first chunk) and carried a piece at a time: its lowest `length` wide
// limbs go to the store from `start` on, the rest, with the carry out,
// become the overlap, `factor` wide limbs. A piece reads its part of the
// overlap before it writes its own, which lies below.
void settle_long_chunk(const transform_kernel& kernel, int64_t start, int32_t length, int32_t factor, bool first_chunk,
                       uint64_t* overlap) {
  const int32_t total = length + factor - 1;
  const three_residues product = {{long_residues[0], long_residues[1], long_residues[2]}};
  uint64_t carry = 0;
  for (int32_t first = 0; first < total; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, total - first);
    const int32_t addends = first_chunk ? 0 : std::clamp(factor - first, 0, piece);
    carry = kernel.join_three_and_carry(residues_from(product, first), piece, std::span(overlap + first, addends),
                                        carry, wide_piece);
    const int32_t settled = std::clamp(length - first, 0, piece);
    if (settled > 0) write_store_wide(kernel, start + first, wide_piece, settled);
    int32_t rest = piece;
    if (first + piece == total) {
      assert(carry < LONG_LIMB_BASE);
      wide_piece[rest++] = carry;  // the overlap's top limb
    }
    if (rest > settled) std::copy(wide_piece + settled, wide_piece + rest, overlap + (first + settled - length));
  }
}

// to[0 .. 2^past.lowest_log) = the lowest residues of from[0 .. count), as
// many as the coefficients past a transform take, and 0 above them: an
// operand of the product of those coefficients.
void copy_lowest(const uint32_t* from, int32_t count, const coefficients_past& past, uint32_t* to) {
  const int32_t taken = std::min(count, past.lowest);
  std::copy(from, from + taken, to);
  std::fill(to + taken, to + (int32_t{1} << past.lowest_log), 0);
}

// The entries a row takes above a transform for the coefficients past it.
int32_t entries_past(const coefficients_past& past) { return past.lowest > 0 ? int32_t{1} << past.lowest_log : 0; }

// The held value, of `store` wide limbs, times a long factor of `factor`
// wide limbs: the pass of multiply_store_by modulo all three primes. The
// coefficients of each chunk's product are joined, added to the overlap and
// carried in one pass, so the overlap is a number: the value of the chunks
// so far times the factor, over LONG_LIMB_BASE^(the chunks' wide limbs),
// below LONG_LIMB_BASE^factor. It takes the factor's own limbs once their
// residues are in the factor's spectra. A factor longer than the store takes
// one chunk, the whole store. Where the chunks pass the transform
// (transform_plan.h), each chunk's lowest coefficients are a product of
// their own above its transform, and so is the factor's spectrum for them.
int32_t multiply_store_by_long(const transform_kernel& kernel, uint64_t* limbs, int32_t factor, int32_t store) {
  const long_chunking chunking = long_chunking_for(store, factor);
  const int32_t log = chunking.log;
  const int32_t n = int32_t{1} << log;
  const coefficients_past& past = chunking.past;
  prepare_long_scratch_for(n + entries_past(past));
  kernel.residues_of_wide_limbs(limbs, factor, {{long_factors[0], long_factors[1], long_factors[2]}});
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const spectrum = long_factors[prime];
    if (past.lowest > 0) {
      copy_lowest(spectrum, factor, past, spectrum + n);
      long_prepare_factor(kernel, spectrum + n, past.lowest, past.lowest_log, prime);
    }
    std::fill(spectrum + factor, spectrum + n, 0);
    long_prepare_factor(kernel, spectrum, factor, log, prime);
  }
  uint64_t* const overlap = limbs;
  for (int32_t start = 0; start < store; start += chunking.chunk) {
    const int32_t length = std::min(chunking.chunk, store - start);
    read_store_wide(kernel, start, length);
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      uint32_t* const residues = long_residues[prime];
      if (past.lowest > 0) {
        copy_lowest(residues, length, past, residues + n);
        long_forward_transform(kernel, residues + n, past.lowest_log, prime);
        long_inverse_transform_of_product(kernel, residues + n, long_factors[prime] + n, past.lowest_log, prime);
      }
      std::fill(residues + length, residues + n, 0);
      long_forward_transform(kernel, residues, log, prime);
      long_inverse_transform_of_product(kernel, residues, long_factors[prime], log, prime);
      unfold_lowest_coefficients(residues, n, past.lowest, prime);
    }
    settle_long_chunk(kernel, start, length, factor, start == 0, overlap);
  }
  release_long_scratch_past_longest();
  write_store_wide(kernel, store, overlap, factor);
  return end_pass(static_cast<int32_t>(std::min<int64_t>(int64_t{store + factor} * LONG_LIMB_DIGITS, DIGIT_CAPACITY)));
}

// The pass of multiply_store_by_itself_times where the store's spectrum
// serves both products: S, of `store` wide limbs, to 2^(log + 1) points;
// its first half is S's spectrum of 2^log points (the even frequencies, in
// the same order), which multiplies b's into S * b; and S * b, to
// 2^(log + 1) points in turn, multiplies S's spectrum into S * S * b. The
// coefficients of either product past its transform come from the lowest
// limbs of its operands, in transforms of their own above the rows' first
// 2^(log + 1) entries: S * b's with b's spectrum for them above S's
// spectrum, S * S * b's with S's lowest limbs there and S * b's spectrum
// for them above its own. S * b is written to `product` on the way.
int32_t pass_of_shared_spectrum(const transform_kernel& kernel, const uint32_t* b, int32_t nb, int32_t store,
                                const shared_spectrum_plan& plan, uint64_t* product, long_spectrum* keep) {
  const int32_t log = plan.log;
  const int32_t half = int32_t{1} << log;
  const int32_t whole = 2 * half;
  const coefficients_past& of_product = plan.of_product;
  const coefficients_past& of_pass = plan.of_pass;
  const int32_t b_wide = wide_count_for(nb);
  prepare_long_scratch_for(whole + std::max(entries_past(of_product), entries_past(of_pass)));
  read_store_wide(kernel, 0, store);
  uint32_t* const factors[NTT_PRIME_COUNT] = {long_factors[0], long_factors[1], long_factors[2]};
  wide_residues(b, nb, b_wide, factors);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const residues = long_residues[prime];
    uint32_t* const spectra = long_factors[prime];
    if (of_product.lowest > 0) {
      copy_lowest(spectra, b_wide, of_product, residues + whole);
      long_prepare_factor(kernel, residues + whole, std::min(b_wide, of_product.lowest), of_product.lowest_log, prime);
      copy_lowest(residues, store, of_product, spectra + whole);
      long_forward_transform(kernel, spectra + whole, of_product.lowest_log, prime);
      long_inverse_transform_of_product(kernel, spectra + whole, residues + whole, of_product.lowest_log, prime);
    }
    std::fill(residues + store, residues + whole, 0);
    long_forward_transform(kernel, residues, log + 1, prime);
    if (keep != nullptr) std::copy(residues, residues + half, keep->rows[prime]);
    std::fill(spectra + b_wide, spectra + half, 0);
    long_prepare_factor(kernel, spectra, b_wide, log, prime);
    uint32_t* const upper = spectra + half;
    std::copy(residues, residues + half, upper);
    long_inverse_transform_of_product(kernel, upper, spectra, log, prime);
    unfold_lowest_coefficients(upper, half, of_product.lowest, prime);
  }
  if (keep != nullptr) keep->log = log;
  const int32_t coefficients = store + b_wide - 1;
  const three_residues of_s_times_b = {{long_factors[0] + half, long_factors[1] + half, long_factors[2] + half}};
  uint64_t carry = 0;
  for (int32_t first = 0; first < coefficients; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, coefficients - first);
    carry = kernel.join_three_and_carry(residues_from(of_s_times_b, first), piece, {}, carry, product + first);
  }
  product[coefficients] = carry;
  int32_t factor = coefficients + 1;
  while (factor > 1 && product[factor - 1] == 0) --factor;
  kernel.residues_of_wide_limbs(product, factor, {{long_factors[0], long_factors[1], long_factors[2]}});
  const int32_t lowest_of_s = std::min(store, of_pass.lowest);
  if (of_pass.lowest > 0) {
    kernel.read_wide_residues(wide_limb_slots(0), lowest_of_s,
                              {{long_residues[0] + whole, long_residues[1] + whole, long_residues[2] + whole}});
  }
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const residues = long_residues[prime];
    uint32_t* const spectra = long_factors[prime];
    if (of_pass.lowest > 0) {
      std::fill(residues + whole + lowest_of_s, residues + whole + entries_past(of_pass), 0);
      copy_lowest(spectra, factor, of_pass, spectra + whole);
      long_prepare_factor(kernel, spectra + whole, std::min(factor, of_pass.lowest), of_pass.lowest_log, prime);
      long_forward_transform(kernel, residues + whole, of_pass.lowest_log, prime);
      long_inverse_transform_of_product(kernel, residues + whole, spectra + whole, of_pass.lowest_log, prime);
    }
    std::fill(spectra + factor, spectra + whole, 0);
    long_prepare_factor(kernel, spectra, factor, log + 1, prime);
    long_inverse_transform_of_product(kernel, residues, spectra, log + 1, prime);
    unfold_lowest_coefficients(residues, whole, of_pass.lowest, prime);
  }
  settle_long_chunk(kernel, 0, store, factor, true, product);
  release_long_scratch_past_longest();
  write_store_wide(kernel, store, product, factor);
  return end_pass(static_cast<int32_t>(std::min<int64_t>(int64_t{store + factor} * LONG_LIMB_DIGITS, DIGIT_CAPACITY)));
}

}  // namespace

int32_t multiply_store_by(const transform_kernel& kernel, uint64_t* limbs, int32_t count, int32_t top) {
  assert(count >= 1 && count <= LONG_FACTOR_MAX_WIDE && limbs[count - 1] != 0);
  assert(top >= 0 && top < DIGIT_CAPACITY);
  const int32_t store_limbs = top / NTT_LIMB_DIGITS + 1;
  const int32_t narrow = narrow_count_for(count);
  if (narrow <= BLOCK_PRODUCT_MAX_LIMBS + 1) {
    narrow_limbs_of(limbs, count, short_factor);
    int32_t factor = narrow;
    while (factor > 1 && short_factor[factor - 1] == 0) --factor;
    if (factor <= BLOCK_PRODUCT_MAX_LIMBS && store_limbs + factor - 1 <= CHUNK_SPAN * factor)
      return multiply_short_store(kernel, short_factor, factor, store_limbs);
  }
  return multiply_store_by_long(kernel, limbs, count, store_wide_limbs(top));
}

int32_t replace_one_by(const transform_kernel& kernel, const uint32_t* limbs, int32_t count, int32_t zeros) {
  assert(digit_store[0] == 1 && count >= 1 && limbs[count - 1] != 0 && zeros >= 0);
  if (int64_t{zeros} + int64_t{count} * NTT_LIMB_DIGITS > DIGIT_CAPACITY) stop_on_full_store();
  digit_store[0] = 0;
  kernel.write_limbs(limbs, count, digit_store + zeros);
  return end_pass(zeros + count * NTT_LIMB_DIGITS);
}

int32_t read_store(const transform_kernel& kernel, int32_t top, uint32_t* limbs) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  const int32_t count = top / NTT_LIMB_DIGITS + 1;
  read_store_limbs(kernel, 0, count, limbs);
  return count;
}

int32_t multiply_store_by_itself_times(const transform_kernel& kernel, const uint32_t* b, int32_t nb, int32_t top,
                                       uint64_t* product, long_spectrum* keep) {
  assert(nb >= 1 && b[nb - 1] != 0 && top >= 0 && top < DIGIT_CAPACITY);
  if (keep != nullptr) keep->log = 0;
  const int32_t store = store_wide_limbs(top);
  const int32_t coefficients = store + wide_count_for(nb) - 1;  // of S * b
  const shared_spectrum_plan shared = plan_shared_spectrum(store, coefficients);
  if (shared.log != 0) return pass_of_shared_spectrum(kernel, b, nb, store, shared, product, keep);
  const int32_t factor = multiply_to_wide(kernel, {nullptr, digit_store, top + 1}, b, nb, product);
  return multiply_store_by(kernel, product, factor, top);
}
