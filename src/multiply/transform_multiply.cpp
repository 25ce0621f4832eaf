#include "multiply/transform_multiply.h"

#include <algorithm>
#include <cassert>

#include "kernel/transform_kernel.h"
#include "multiply/block_product.h"
#include "multiply/limb_multiply.h"
#include "store/digit_store.h"
#include "transform/long_limbs.h"
#include "transform/long_ntt.h"
#include "transform/ntt.h"
#include "transform/transform_scratch.h"

namespace {

// A store whose product with the block product fits the transform of
// CHUNK_SPAN times the block product is multiplied in one product, by
// multiply_limbs, which takes a product just over a power of two in less
// than twice its points.
constexpr int32_t SHORT_STORE_LIMBS = (CHUNK_SPAN - 1) * BLOCK_PRODUCT_MAX_LIMBS + 1;
uint32_t short_store[SHORT_STORE_LIMBS];
uint32_t short_product[SHORT_STORE_LIMBS + BLOCK_PRODUCT_MAX_LIMBS];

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

// The store as wide limbs (long_limbs.h): wide limb k holds slots
// [10k, 10k + 10). A wide limb that starts a block of WIDE_BLOCK starts a
// narrow limb too.

// long_residues[prime][0 .. count) = the store's wide limbs from `start`
// on, modulo each prime, read a piece at a time.
// Requires: start a multiple of WIDE_BLOCK.
void read_store_wide(const transform_kernel& kernel, int64_t start, int32_t count) {
  assert(start % WIDE_BLOCK == 0);
  for (int32_t first = 0; first < count; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, count - first);
    const int32_t narrow = narrow_count_for(piece);
    read_store_limbs(kernel, (start + first) / WIDE_BLOCK * NARROW_BLOCK, narrow, narrow_piece);
    uint32_t* const residues[NTT_PRIME_COUNT] = {long_residues[0] + first, long_residues[1] + first,
                                                 long_residues[2] + first};
    wide_residues(narrow_piece, narrow, piece, residues);
  }
}

// Writes the wide limbs wide[0 .. count) to the store's wide limbs from
// `start` on, as write_store_limbs does.
// Requires: start a multiple of WIDE_BLOCK; count at most WIDE_PIECE + 1.
void write_store_wide(const transform_kernel& kernel, int64_t start, const uint64_t* wide, int32_t count) {
  assert(start % WIDE_BLOCK == 0 && count <= WIDE_PIECE + 1);
  narrow_limbs_of(wide, count, narrow_piece);
  write_store_limbs(kernel, start / WIDE_BLOCK * NARROW_BLOCK, narrow_count_for(count), narrow_piece);
}

// What the products of the chunks so far hold above the last chunk, for a
// long factor: a number of as many wide limbs as the factor has, kept in
// narrow limbs (fewer bytes to the digit), and a piece of it as wide limbs.
uint32_t long_overlap[narrow_count_for(wide_count_for(LONG_FACTOR_MAX_LIMBS))];
uint64_t overlap_piece[WIDE_PIECE];

static_assert(int64_t{wide_count_for(LONG_FACTOR_MAX_LIMBS)} * 2 <= LONG_LARGEST,
              "the transform for the longest factor fits, with a chunk as long as the factor");

// The transform size and the chunk, in wide limbs, of a long pass.
struct long_chunking {
  int32_t log;
  int32_t chunk;
};

// The chunking for a long factor of `factor` wide limbs and a store of
// `store`: a chunk is a whole number of blocks, so that every chunk starts
// a narrow limb, and the size is the one whose pass costs least: the
// factor's spectrum once, then two transforms a chunk, each of 2^log points
// at log levels. A pass whose product just passes a power of two is so cut
// into two chunks of half the size, not taken whole in a transform twice as
// long.
long_chunking long_chunking_for(int32_t store, int32_t factor) {
  const auto chunk_for = [factor](int32_t log) { return ((int32_t{1} << log) - factor + 1) / WIDE_BLOCK * WIDE_BLOCK; };
  long_chunking best = {0, 0};
  int64_t least_cost = INT64_MAX;
  for (int32_t log = transform_log_for(factor + WIDE_BLOCK); log <= LONG_LARGEST_LOG; ++log) {
    const int32_t chunk = chunk_for(log);
    const int64_t chunks = (store + chunk - 1) / chunk;
    const int64_t cost = (1 + 2 * chunks) * (int64_t{1} << log) * log;
    if (cost < least_cost) best = {log, chunk}, least_cost = cost;
    if (chunks == 1) break;  // a longer transform costs more and takes no fewer chunks
  }
  return best;
}

// The store's length in wide limbs for the long pass: whole blocks, the
// digits above the held value being 0.
int32_t store_wide_limbs(int32_t store_limbs) {
  return (wide_count_for(store_limbs) + WIDE_BLOCK - 1) / WIDE_BLOCK * WIDE_BLOCK;
}

// The chunk's product, in long_residues, joined with the overlap and
// carried a piece at a time: its lowest `length` wide limbs go to the
// store from `start` on, the rest, with the carry out, become the overlap.
// Every piece starts a block, and so does what it leaves in the overlap,
// at wide limb first + settled - length; a piece reads its part of the
// overlap before it writes its own, which lies below.
void settle_long_chunk(const transform_kernel& kernel, int64_t start, int32_t length, int32_t factor) {
  const int32_t total = length + factor - 1;
  const int32_t overlap_limbs = narrow_count_for(factor);
  const three_residues product = {{long_residues[0], long_residues[1], long_residues[2]}};
  uint64_t carry = 0;
  for (int32_t first = 0; first < total; first += WIDE_PIECE) {
    const int32_t piece = std::min(WIDE_PIECE, total - first);
    const int32_t addends = std::clamp(factor - first, 0, piece);
    if (addends > 0) {
      const int32_t from = first / WIDE_BLOCK * NARROW_BLOCK;
      wide_limbs_of(long_overlap + from, overlap_limbs - from, addends, overlap_piece);
    }
    carry = kernel.join_three_and_carry(residues_from(product, first), piece, std::span(overlap_piece, addends), carry,
                                        wide_piece);
    const int32_t settled = std::clamp(length - first, 0, piece);
    if (settled > 0) write_store_wide(kernel, start + first, wide_piece, settled);
    int32_t rest = piece;
    if (first + piece == total) {
      assert(carry < LONG_LIMB_BASE);
      wide_piece[rest++] = carry;  // the overlap's top limb
    }
    if (rest > settled) {
      narrow_limbs_of(wide_piece + settled, rest - settled, narrow_piece);
      std::copy(narrow_piece, narrow_piece + narrow_count_for(rest - settled),
                long_overlap + static_cast<std::ptrdiff_t>((first + settled - length) / WIDE_BLOCK) * NARROW_BLOCK);
    }
  }
}

// The held value, of `store_limbs` limbs, times a long factor of
// `factor_limbs` limbs: the pass of multiply_store_by modulo all three
// primes, in wide limbs. The coefficients of each chunk's product are
// joined, added to the overlap and carried in one pass, so the overlap is a
// number: the value of the chunks so far times the factor, over
// LONG_LIMB_BASE^(the chunks' wide limbs), below LONG_LIMB_BASE^factor.
// A factor longer than the store takes one chunk, the whole store.
int32_t multiply_store_by_long(const transform_kernel& kernel, const uint32_t* limbs, int32_t factor_limbs,
                               int32_t store_limbs) {
  const int32_t factor = wide_count_for(factor_limbs);
  const int32_t store = store_wide_limbs(store_limbs);
  const auto [log, chunk] = long_chunking_for(store, factor);
  const int32_t n = int32_t{1} << log;
  uint32_t* const spectra[NTT_PRIME_COUNT] = {long_factors[0], long_factors[1], long_factors[2]};
  wide_residues(limbs, factor_limbs, factor, spectra);
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    std::fill(long_factors[prime] + factor, long_factors[prime] + n, 0);
    long_prepare_factor(kernel, long_factors[prime], factor, log, prime);
  }
  std::fill(long_overlap, long_overlap + narrow_count_for(factor), 0);
  for (int64_t start = 0; start < store; start += chunk) {
    const auto length = static_cast<int32_t>(std::min<int64_t>(chunk, store - start));
    read_store_wide(kernel, start, length);
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      std::fill(long_residues[prime] + length, long_residues[prime] + n, 0);
      long_forward_transform(kernel, long_residues[prime], log, prime);
      long_inverse_transform_of_product(kernel, long_residues[prime], long_factors[prime], log, prime);
    }
    settle_long_chunk(kernel, start, length, factor);
  }
  write_store_limbs(kernel, int64_t{store} / WIDE_BLOCK * NARROW_BLOCK, narrow_count_for(factor), long_overlap);
  return end_pass(static_cast<int32_t>(std::min<int64_t>(int64_t{store + factor} * LONG_LIMB_DIGITS, DIGIT_CAPACITY)));
}

}  // namespace

int32_t chunk_limbs_for(int32_t store_limbs, int32_t count) {
  assert(count >= 1 && count <= LONG_FACTOR_MAX_LIMBS && store_limbs >= 1);
  const int32_t chunk = long_chunking_for(store_wide_limbs(store_limbs), wide_count_for(count)).chunk;
  return chunk / WIDE_BLOCK * NARROW_BLOCK;
}

int32_t multiply_store_by(const transform_kernel& kernel, const uint32_t* limbs, int32_t count, int32_t top) {
  assert(count >= 1 && count <= LONG_FACTOR_MAX_LIMBS && limbs[count - 1] != 0);
  assert(top >= 0 && top < DIGIT_CAPACITY);
  const int32_t store_limbs = top / NTT_LIMB_DIGITS + 1;
  if (count <= BLOCK_PRODUCT_MAX_LIMBS && store_limbs + count - 1 <= CHUNK_SPAN * count)
    return multiply_short_store(kernel, limbs, count, store_limbs);
  return multiply_store_by_long(kernel, limbs, count, store_limbs);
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
