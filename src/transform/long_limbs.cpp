#include "transform/long_limbs.h"

#include <algorithm>
#include <cassert>

#include "kernel/modular_arithmetic.h"

namespace {

constexpr uint64_t TEN[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

// The seven wide limbs of the ten narrow ones a[0 .. 10): the 70 digits cut
// at every tenth instead of every seventh. Each wide limb takes the top of
// one narrow limb, whole ones, and the bottom of the next.
void widen_block(const uint32_t* a, uint64_t* w) {
  static_assert(NTT_LIMB_DIGITS == 7 && LONG_LIMB_DIGITS == 10);
  w[0] = a[0] + a[1] % 1'000 * TEN[7];
  w[1] = a[1] / 1'000 + a[2] % 1'000'000 * TEN[4];
  w[2] = a[2] / 1'000'000 + uint64_t{a[3]} * 10 + a[4] % 100 * TEN[8];
  w[3] = a[4] / 100 + a[5] % 100'000 * TEN[5];
  w[4] = a[5] / 100'000 + uint64_t{a[6]} * 100 + a[7] % 10 * TEN[9];
  w[5] = a[7] / 10 + a[8] % 10'000 * TEN[6];
  w[6] = a[8] / 10'000 + uint64_t{a[9]} * 1'000;
}

// The reverse: the ten narrow limbs of the seven wide ones w[0 .. 7).
void narrow_block(const uint64_t* w, uint32_t* a) {
  const auto narrow = [](uint64_t value) { return static_cast<uint32_t>(value); };
  a[0] = narrow(w[0] % TEN[7]);
  a[1] = narrow(w[0] / TEN[7] + w[1] % 10'000 * 1'000);
  a[2] = narrow(w[1] / 10'000 + w[2] % 10 * TEN[6]);
  a[3] = narrow(w[2] / 10 % TEN[7]);
  a[4] = narrow(w[2] / TEN[8] + w[3] % 100'000 * 100);
  a[5] = narrow(w[3] / 100'000 + w[4] % 100 * TEN[5]);
  a[6] = narrow(w[4] / 100 % TEN[7]);
  a[7] = narrow(w[4] / TEN[9] + w[5] % 1'000'000 * 10);
  a[8] = narrow(w[5] / 1'000'000 + w[6] % 1'000 * 10'000);
  a[9] = narrow(w[6] / 1'000);
}

// Gives wide limbs 0 .. wide_count - 1 of the narrow number, in order, to
// take(k, limb).
template <typename limb_taker>
void for_each_wide_limb(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, limb_taker take) {
  uint64_t wide[WIDE_BLOCK];
  const int32_t whole_blocks = std::min(narrow_count / NARROW_BLOCK, wide_count / WIDE_BLOCK);
  int32_t k = 0;
  for (int32_t block = 0; block < whole_blocks; ++block) {
    widen_block(narrow + static_cast<std::ptrdiff_t>(block) * NARROW_BLOCK, wide);
    for (const uint64_t limb : wide) take(k++, limb);
  }
  // The rest, a block at a time from narrow limbs padded with 0.
  for (int32_t start = whole_blocks * NARROW_BLOCK; k < wide_count; start += NARROW_BLOCK) {
    uint32_t padded[NARROW_BLOCK] = {};
    if (start < narrow_count) std::copy(narrow + start, narrow + std::min(narrow_count, start + NARROW_BLOCK), padded);
    widen_block(padded, wide);
    for (int32_t j = 0; j < WIDE_BLOCK && k < wide_count; ++j) take(k++, wide[j]);
  }
}

}  // namespace

void wide_residues(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, uint32_t* const* residues) {
  for_each_wide_limb(narrow, narrow_count, wide_count, [residues](int32_t k, uint64_t limb) {
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime)
      residues[prime][k] = static_cast<uint32_t>(limb % NTT_PRIMES[prime]);
  });
}

void wide_limbs_of(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, uint64_t* wide) {
  for_each_wide_limb(narrow, narrow_count, wide_count, [wide](int32_t k, uint64_t limb) { wide[k] = limb; });
}

void folded_wide_residues(const uint32_t* narrow, int32_t narrow_count, int32_t wide_count, int prime, int32_t n,
                          uint32_t* into) {
  assert(wide_count <= 2 * n);
  const uint32_t p = NTT_PRIMES[prime];
  std::fill(into + std::min(wide_count, n), into + n, 0);
  for_each_wide_limb(narrow, narrow_count, wide_count, [into, n, p](int32_t k, uint64_t limb) {
    const auto residue = static_cast<uint32_t>(limb % p);
    if (k < n) {
      into[k] = residue;
    } else {
      into[k - n] = add_mod(into[k - n], residue, p);
    }
  });
}

void narrow_limbs_of(const uint64_t* wide, int32_t count, uint32_t* narrow) {
  int32_t k = 0;
  for (; k + WIDE_BLOCK <= count; k += WIDE_BLOCK, narrow += NARROW_BLOCK) narrow_block(wide + k, narrow);
  if (k < count) {
    uint64_t padded[WIDE_BLOCK] = {};
    std::copy(wide + k, wide + count, padded);
    uint32_t block[NARROW_BLOCK];
    narrow_block(padded, block);
    std::copy(block, block + narrow_count_for(count - k), narrow);
  }
}
