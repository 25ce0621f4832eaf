#include "digit_store.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <ostream>

int32_t digit_store[DIGIT_CAPACITY];

namespace {

static_assert(DIGIT_CAPACITY % LIMB_DIGITS == 0, "a limb never straddles the end of the store");

// The request checks keep every product inside the store, so reaching this
// means a fault in the program: stop rather than drop or overrun digits.
[[noreturn]] void stop_on_full_store() {
  std::fputs("factorial: the digit store is full; the product does not fit\n", stderr);
  std::abort();
}

uint64_t read_limb(const int32_t* slot) {
  uint64_t limb = 0;
#pragma GCC unroll 8
  for (int32_t k = LIMB_DIGITS - 1; k >= 0; --k) limb = limb * 10 + static_cast<uint64_t>(slot[k]);
  return limb;
}

void write_limb(int32_t* slot, uint64_t limb) {
  auto rest = static_cast<uint32_t>(limb);  // below LIMB_BASE: 32-bit division is exact and cheaper
#pragma GCC unroll 8
  for (int32_t k = 0; k < LIMB_DIGITS; ++k) {
    slot[k] = static_cast<int32_t>(rest % 10);
    rest /= 10;
  }
}

// One limb through every stage of the sweep: stage s multiplies what stage
// s - 1 produced by its factor and keeps its own carry. The stages are
// independent carry chains, so the processor works on all of them at once.
uint64_t multiply_limb(uint64_t limb, const uint64_t (&factors)[SWEEP_FACTORS], uint64_t (&carries)[SWEEP_FACTORS]) {
#pragma GCC unroll 8
  for (int s = 0; s < SWEEP_FACTORS; ++s) {
    const uint64_t acc = factors[s] * limb + carries[s];
    carries[s] = acc / LIMB_BASE;
    limb = acc - carries[s] * LIMB_BASE;
  }
  return limb;
}

bool any_carry(const uint64_t (&carries)[SWEEP_FACTORS]) {
  uint64_t any = 0;
#pragma GCC unroll 8
  for (uint64_t carry : carries) any |= carry;
  return any != 0;
}

}  // namespace

void reset_to_one() { digit_store[0] = 1; }

int32_t multiply_by(std::span<const uint64_t> factors, int32_t top) {
  assert(!factors.empty() && factors.size() <= SWEEP_FACTORS && top >= 0 && top < DIGIT_CAPACITY);
  uint64_t stage_factors[SWEEP_FACTORS];
  uint64_t carries[SWEEP_FACTORS] = {};
  for (int s = 0; s < SWEEP_FACTORS; ++s) {
    // Missing stages multiply by 1, which leaves the value and carries alone.
    stage_factors[s] = s < static_cast<int>(factors.size()) ? factors[s] : 1;
    assert(stage_factors[s] >= 1 && stage_factors[s] <= MAX_FACTOR);
  }
  // Slots above `top` are 0, so the limb that holds `top` may be read whole.
  const int32_t held_limbs = top / LIMB_DIGITS + 1;
  int32_t limb = 0;
  for (; limb < held_limbs; ++limb) {
    int32_t* slot = digit_store + limb * LIMB_DIGITS;
    write_limb(slot, multiply_limb(read_limb(slot), stage_factors, carries));
  }
  // The carries left over spill into fresh limbs, which hold 0.
  for (; any_carry(carries); ++limb) {
    if (limb == DIGIT_CAPACITY / LIMB_DIGITS) stop_on_full_store();
    write_limb(digit_store + limb * LIMB_DIGITS, multiply_limb(0, stage_factors, carries));
  }
  int32_t new_top = limb * LIMB_DIGITS - 1;
  while (digit_store[new_top] == 0) --new_top;
  return new_top;
}

void write_digits(int32_t top, std::ostream& stream) {
  // Digits go out in blocks of characters; the text is the same as writing
  // each digit as a decimal integer, at a fraction of the cost.
  char block[4096];
  int32_t filled = 0;
  for (int32_t k = top; k >= 0; --k) {
    block[filled++] = static_cast<char>('0' + digit_store[k]);
    if (filled == static_cast<int32_t>(sizeof block)) {
      stream.write(block, filled);
      filled = 0;
    }
  }
  stream.write(block, filled);
}

void clear_through(int32_t top) {
  for (int32_t k = 0; k <= top; ++k) digit_store[k] = 0;
}
