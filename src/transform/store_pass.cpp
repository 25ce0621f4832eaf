#include "transform/store_pass.h"

#include <algorithm>
#include <cassert>

#include "kernel/transform_kernel.h"
#include "store/digit_store.h"
#include "transform/convolution.h"
#include "transform/limb_product.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"

namespace {

// A short store, its product with the factor and the factor, in narrow
// limbs (a factor's wide limbs may give one more, 0).
constexpr int32_t SHORT_STORE_LIMBS = (SHORT_STORE_MOST_SPAN - 1) * SHORT_STORE_FACTOR_LIMBS + 1;
uint32_t short_store[SHORT_STORE_LIMBS];
uint32_t short_product[SHORT_STORE_LIMBS + SHORT_STORE_FACTOR_LIMBS];
uint32_t short_factor[SHORT_STORE_FACTOR_LIMBS + 1];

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
void read_store_limbs(const transform_engine& engine, int64_t start, int32_t count, uint32_t* limbs) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(WHOLE_LIMBS - start, 0, count));
  engine.kernel.read_limbs(digit_store + start * NTT_LIMB_DIGITS, whole, limbs);
  for (int32_t i = whole; i < count; ++i) limbs[i] = read_store_limb(start + i);
}

// Writes limbs[0 .. count) to the store's limbs from `start` on, as
// write_store_limb does.
void write_store_limbs(const transform_engine& engine, int64_t start, int32_t count, const uint32_t* limbs) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(WHOLE_LIMBS - start, 0, count));
  engine.kernel.write_limbs(limbs, whole, digit_store + start * NTT_LIMB_DIGITS);
  for (int32_t i = whole; i < count; ++i) write_store_limb(start + i, limbs[i]);
}

// Every pass below returns where it ends: the slot above the last it
// wrote, which the public functions hand to end_pass (digit_store.h) as
// their last step.

// The held value, of `store_limbs` limbs, times a short factor of `count`,
// in one product.
int32_t multiply_short_store(const transform_engine& engine, const uint32_t* limbs, int32_t count,
                             int32_t store_limbs) {
  assert(store_limbs <= SHORT_STORE_LIMBS && count <= SHORT_STORE_FACTOR_LIMBS);
  read_store_limbs(engine, 0, store_limbs, short_store);
  const int32_t length = multiply_limbs(engine, short_store, store_limbs, limbs, count, short_product);
  write_store_limbs(engine, 0, length, short_product);
  return static_cast<int32_t>(std::min<int64_t>(int64_t{length} * NTT_LIMB_DIGITS, DIGIT_CAPACITY));
}

// The store as wide limbs: wide limb k holds slots [10k, 10k + 10), which
// the kernels read and write straight from and to the digits.
static_assert(DIGIT_CAPACITY % LONG_LIMB_DIGITS == 0, "a wide limb never straddles the end of the store");
constexpr int64_t STORE_WIDE_LIMBS = DIGIT_CAPACITY / LONG_LIMB_DIGITS;

int32_t* wide_limb_slots(int64_t index) { return digit_store + index * LONG_LIMB_DIGITS; }

// rows.modulo[prime][0 .. count) = the store's wide limbs from `start` on,
// modulo each prime.
// Requires: start + count <= STORE_WIDE_LIMBS.
void read_store_wide(const transform_engine& engine, int64_t start, int32_t count, const three_residue_rows& rows) {
  assert(start + count <= STORE_WIDE_LIMBS);
  engine.kernel.read_wide_residues(wide_limb_slots(start), count, rows);
}

// Writes the wide limbs wide[0 .. count) to the store's wide limbs from
// `start` on. Stops the program rather than put a limb other than 0 at or
// beyond DIGIT_CAPACITY.
void write_store_wide(const transform_engine& engine, int64_t start, const uint64_t* wide, int32_t count) {
  const auto whole = static_cast<int32_t>(std::clamp<int64_t>(STORE_WIDE_LIMBS - start, 0, count));
  engine.kernel.write_wide_limbs(wide, whole, wide_limb_slots(start));
  if (std::any_of(wide + whole, wide + count, [](uint64_t limb) { return limb != 0; })) stop_on_full_store();
}

// Where a long pass over a store of `store` wide limbs by a factor of
// `factor` ends.
int32_t end_of_long_pass(int32_t store, int32_t factor) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{store + factor} * LONG_LIMB_DIGITS, DIGIT_CAPACITY));
}

static_assert(int64_t{LONG_FACTOR_MAX_WIDE} * 16 <= int64_t{LONG_LARGEST} * 9,
              "the transform for the longest factor fits, with a chunk of at least 7/16 of it");

// The long scratch's rows from entry `first` on.
three_residue_rows long_rows_from(uint32_t (*rows)[LONG_SCRATCH_ENTRIES], int32_t first) {
  return {{rows[0] + first, rows[1] + first, rows[2] + first}};
}

// The entries a row takes above a transform for the coefficients past it.
int32_t entries_past(const coefficients_past& past) { return past.lowest > 0 ? int32_t{1} << past.lowest_log : 0; }

// The chunk's product, in long_residues, joined with the overlap (none for
// the first chunk) and carried a piece at a time: its lowest `length` wide
// limbs go to the store from `start` on, the rest, with the carry out,
// become the overlap, `factor` wide limbs. A piece reads its part of the
// overlap before it writes its own, which lies below.
void settle_long_chunk(const transform_engine& engine, int64_t start, int32_t length, int32_t factor, bool first_chunk,
                       uint64_t* overlap) {
  const int32_t total = length + factor - 1;
  const three_residues product = {{long_residues[0], long_residues[1], long_residues[2]}};
  uint64_t carry = 0;
  for (int32_t first = 0; first < total; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, total - first);
    const int32_t addends = first_chunk ? 0 : std::clamp(factor - first, 0, piece);
    carry = engine.kernel.join_three_and_carry(residues_from(product, first), piece,
                                               std::span(overlap + first, addends), carry, wide_piece);
    const int32_t settled = std::clamp(length - first, 0, piece);
    if (settled > 0) write_store_wide(engine, start + first, wide_piece, settled);
    int32_t rest = piece;
    if (first + piece == total) {
      assert(carry < LONG_LIMB_BASE);
      wide_piece[rest++] = carry;  // the overlap's top limb
    }
    if (rest > settled) std::copy(wide_piece + settled, wide_piece + rest, overlap + (first + settled - length));
  }
}

// The held value, of `store` wide limbs, times a long factor of `factor`
// wide limbs, cut by `chunking`: the pass of multiply_store_by modulo all
// three primes. The coefficients of each chunk's product are joined, added
// to the overlap and carried in one pass, so the overlap is a number: the
// value of the chunks so far times the factor, over LONG_LIMB_BASE^(the
// chunks' wide limbs), below LONG_LIMB_BASE^factor. It takes the factor's
// own limbs once their residues are in the factor's spectra. A factor
// longer than the store takes one chunk, the whole store. Where the chunks
// pass the transform, each chunk's lowest coefficients are a product of
// their own above its transform, and so is the factor's spectrum for them.
int32_t multiply_store_by_long(const transform_engine& engine, uint64_t* limbs, int32_t factor, int32_t store,
                               const long_chunking& chunking) {
  const product_shape shape = {chunking.log, chunking.past};
  const int32_t n = int32_t{1} << shape.log;
  const coefficients_past& past = shape.past;
  prepare_long_scratch_for(n + entries_past(past));
  engine.kernel.residues_of_wide_limbs(limbs, factor, long_rows_from(long_factors, 0));
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const spectrum = long_factors[prime];
    if (past.lowest > 0) copy_lowest(spectrum, factor, past, spectrum + n);
    std::fill(spectrum + factor, spectrum + n, 0);
    prepare_factor_rows(engine, shape, spectrum, factor, spectrum + n, std::min(factor, past.lowest), prime);
  }
  uint64_t* const overlap = limbs;
  for (int32_t start = 0; start < store; start += chunking.chunk) {
    const int32_t length = std::min(chunking.chunk, store - start);
    read_store_wide(engine, start, length, long_rows_from(long_residues, 0));
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      uint32_t* const residues = long_residues[prime];
      if (past.lowest > 0) copy_lowest(residues, length, past, residues + n);
      std::fill(residues + length, residues + n, 0);
      forward_rows(engine, shape, residues, false, prime);
      inverse_rows(engine, shape, residues, long_factors[prime], long_factors[prime] + n, prime);
    }
    settle_long_chunk(engine, start, length, factor, start == 0, overlap);
  }
  release_long_scratch_past_longest();
  write_store_wide(engine, store, overlap, factor);
  return end_of_long_pass(store, factor);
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
int32_t pass_of_shared_spectrum(const transform_engine& engine, const uint32_t* b, int32_t nb, int32_t store,
                                const shared_spectrum_plan& plan, uint64_t* product, long_spectrum* keep) {
  const product_shape of_product = {plan.log, plan.of_product};
  const product_shape of_pass = {plan.log + 1, plan.of_pass};
  const int32_t half = int32_t{1} << plan.log;
  const int32_t whole = 2 * half;
  const int32_t b_wide = wide_count_for(nb);
  prepare_long_scratch_for(whole + std::max(entries_past(of_product.past), entries_past(of_pass.past)));
  read_store_wide(engine, 0, store, long_rows_from(long_residues, 0));
  uint32_t* const factors[NTT_PRIME_COUNT] = {long_factors[0], long_factors[1], long_factors[2]};
  wide_residues(b, nb, b_wide, factors);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const residues = long_residues[prime];
    uint32_t* const spectra = long_factors[prime];
    if (of_product.past.lowest > 0) {
      copy_lowest(spectra, b_wide, of_product.past, residues + whole);
      copy_lowest(residues, store, of_product.past, spectra + whole);
    }
    std::fill(residues + store, residues + whole, 0);
    long_forward_transform(engine, residues, of_pass.log, prime);
    if (keep != nullptr) std::copy(residues, residues + half, keep->rows[prime]);
    std::fill(spectra + b_wide, spectra + half, 0);
    prepare_factor_rows(engine, of_product, spectra, b_wide, residues + whole, std::min(b_wide, of_product.past.lowest),
                        prime);
    uint32_t* const upper = spectra + half;
    std::copy(residues, residues + half, upper);
    forward_rows(engine, of_product, upper, true, prime);
    inverse_rows(engine, of_product, upper, spectra, residues + whole, prime);
  }
  if (keep != nullptr) keep->log = plan.log;
  const int32_t factor = carry_long_product_to_wide(
      engine, {{long_factors[0] + half, long_factors[1] + half, long_factors[2] + half}}, store + b_wide - 1, product);
  engine.kernel.residues_of_wide_limbs(product, factor, long_rows_from(long_factors, 0));
  const int32_t lowest_of_s = std::min(store, of_pass.past.lowest);
  if (of_pass.past.lowest > 0) read_store_wide(engine, 0, lowest_of_s, long_rows_from(long_residues, whole));
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    uint32_t* const residues = long_residues[prime];
    uint32_t* const spectra = long_factors[prime];
    if (of_pass.past.lowest > 0) {
      std::fill(residues + whole + lowest_of_s, residues + whole + entries_past(of_pass.past), 0);
      copy_lowest(spectra, factor, of_pass.past, spectra + whole);
    }
    std::fill(spectra + factor, spectra + whole, 0);
    prepare_factor_rows(engine, of_pass, spectra, factor, spectra + whole, std::min(factor, of_pass.past.lowest),
                        prime);
    forward_rows(engine, of_pass, residues, true, prime);
    inverse_rows(engine, of_pass, residues, spectra, spectra + whole, prime);
  }
  settle_long_chunk(engine, 0, store, factor, true, product);
  release_long_scratch_past_longest();
  write_store_wide(engine, store, product, factor);
  return end_of_long_pass(store, factor);
}

// The held value (slots 0 to `top`) times the wide limbs limbs[0 .. count),
// as the plan takes it.
int32_t store_times(const transform_engine& engine, uint64_t* limbs, int32_t count, int32_t top) {
  assert(count >= 1 && count <= LONG_FACTOR_MAX_WIDE && limbs[count - 1] != 0);
  assert(top >= 0 && top < DIGIT_CAPACITY);
  const number_size store = size_of_digits(top + 1);
  const store_pass_plan plan = plan_store_pass(store, count, engine.thresholds);
  if (!plan.whole) return multiply_store_by_long(engine, limbs, count, store.wide, plan.chunking);
  narrow_limbs_of(limbs, count, short_factor);
  int32_t factor = narrow_count_for(count);
  while (factor > 1 && short_factor[factor - 1] == 0) --factor;
  return multiply_short_store(engine, short_factor, factor, store.narrow);
}

}  // namespace

int32_t multiply_store_by(const transform_engine& engine, uint64_t* limbs, int32_t count, int32_t top) {
  const int32_t end = store_times(engine, limbs, count, top);
  return end_pass(end);
}

int32_t replace_one_by(const transform_engine& engine, const uint32_t* limbs, int32_t count, int32_t zeros) {
  assert(digit_store[0] == 1 && count >= 1 && limbs[count - 1] != 0 && zeros >= 0);
  if (int64_t{zeros} + int64_t{count} * NTT_LIMB_DIGITS > DIGIT_CAPACITY) stop_on_full_store();
  digit_store[0] = 0;
  engine.kernel.write_limbs(limbs, count, digit_store + zeros);
  return end_pass(zeros + count * NTT_LIMB_DIGITS);
}

int32_t read_store(const transform_engine& engine, int32_t top, uint32_t* limbs) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  const int32_t count = top / NTT_LIMB_DIGITS + 1;
  read_store_limbs(engine, 0, count, limbs);
  return count;
}

int32_t multiply_store_by_product(const transform_engine& engine, const long_number& a, const uint32_t* b, int32_t nb,
                                  int32_t top, uint64_t* product, bool hand_back_kept_spectra) {
  assert(a.limbs != nullptr);
  const int32_t factor = multiply_to_wide(engine, a, b, nb, product);
  if (hand_back_kept_spectra) release_kept_spectra();
  const int32_t end = store_times(engine, product, factor, top);
  return end_pass(end);
}

int32_t multiply_store_by_itself_times(const transform_engine& engine, const uint32_t* b, int32_t nb, int32_t top,
                                       uint64_t* product, long_spectrum* keep) {
  assert(nb >= 1 && b[nb - 1] != 0 && top >= 0 && top < DIGIT_CAPACITY);
  if (keep != nullptr) keep->log = 0;
  const int32_t store = size_of_digits(top + 1).wide;
  const int32_t coefficients = store + wide_count_for(nb) - 1;  // of S * b
  const shared_spectrum_plan shared = plan_shared_spectrum(store, coefficients);
  int32_t end = 0;
  if (shared.log != 0) {
    end = pass_of_shared_spectrum(engine, b, nb, store, shared, product, keep);
  } else {
    const int32_t factor = multiply_to_wide(engine, {nullptr, digit_store, top + 1}, b, nb, product);
    end = store_times(engine, product, factor, top);
  }
  return end_pass(end);
}
