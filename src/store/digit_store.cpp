#include "store/digit_store.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "kernel/transform_kernel.h"
#include "platform/large_pages.h"
#include "platform/reserved_memory.h"
#include "store/full_product.h"

int32_t* digit_store = nullptr;

namespace {

[[maybe_unused]] const bool DIGIT_STORE_HELD = hold_for_life(digit_store, DIGIT_STORE_BYTES, LARGE_PAGE_BYTES);

}  // namespace

namespace {

// One past the highest slot that a pass (end_pass) or reset_to_one has
// written.
int32_t passes_end = 1;

static_assert(DIGIT_CAPACITY % PORTABLE_SWEEP_LIMB_DIGITS == 0, "a limb never straddles the end of the store");

// The first slot of limb number `limb`.
int32_t* limb_slots(int32_t limb) {
  return digit_store + static_cast<std::ptrdiff_t>(limb) * PORTABLE_SWEEP_LIMB_DIGITS;
}

uint64_t read_limb(const int32_t* slot) {
  uint64_t limb = 0;
#pragma GCC unroll 8
  for (int32_t k = PORTABLE_SWEEP_LIMB_DIGITS - 1; k >= 0; --k) limb = limb * 10 + static_cast<uint64_t>(slot[k]);
  return limb;
}

void write_limb(int32_t* slot, uint64_t limb) {
  auto rest = static_cast<uint32_t>(limb);  // below PORTABLE_SWEEP_LIMB_BASE: 32-bit division is exact and cheaper
#pragma GCC unroll 8
  for (int32_t k = 0; k < PORTABLE_SWEEP_LIMB_DIGITS; ++k) {
    slot[k] = static_cast<int32_t>(rest % 10);
    rest /= 10;
  }
}

// ceil(2^71 / 3125): SWEEP_MAGIC * 3125 is 2^71 plus an excess below 3125.
constexpr uint64_t SWEEP_MAGIC = 0x0A7C'5AC4'71B4'7843;
static_assert(full_product(SWEEP_MAGIC, 3125).high == 128 && full_product(SWEEP_MAGIC, 3125).low < 3125);
static_assert(PORTABLE_SWEEP_LIMB_BASE == uint64_t{32} * 3125);

// acc / PORTABLE_SWEEP_LIMB_BASE, for any 64-bit acc. A 64-bit target
// divides by the constant with a multiply-high of its own, which schedules
// better in the pipeline below than the same multiply written out; where
// 64-bit division is a library call (a 32-bit target), the multiply-high
// comes from 32-bit products: acc / 10^5 is floor(x / 3125) for
// x = floor(acc / 32) < 2^59, which is floor(x * SWEEP_MAGIC / 2^71); with
// the excess e < 3125, x * SWEEP_MAGIC / 2^71 = x / 3125 + x * e / (3125 *
// 2^71), and x * e < 2^71 keeps the sum below the next whole number.
inline uint64_t over_limb_base(uint64_t acc) {
#ifdef __SIZEOF_INT128__
  return acc / PORTABLE_SWEEP_LIMB_BASE;
#else
  return full_product(acc >> 5, SWEEP_MAGIC).high >> 7;
#endif
}

// The sweep is a pipeline of PORTABLE_SWEEP_FACTORS stages, each with its own factor
// and carry: stage s multiplies what stage s - 1 produced one step earlier, so
// the stages of one step are independent carry chains that the processor
// works on at once. A stage that has no limb yet multiplies a 0 with carry 0.
struct sweep_pipeline {
  uint64_t factors[PORTABLE_SWEEP_FACTORS];
  uint64_t carries[PORTABLE_SWEEP_FACTORS];
  uint64_t waiting[PORTABLE_SWEEP_FACTORS];  // waiting[s]: the limb stage s takes next, for s >= 1
};

// One step: `limb` enters stage 0; returns what leaves the last stage.
uint64_t step(sweep_pipeline& pipe, uint64_t limb) {
  uint64_t produced[PORTABLE_SWEEP_FACTORS];
#pragma GCC unroll 8
  for (int s = 0; s < PORTABLE_SWEEP_FACTORS; ++s) {
    const uint64_t taken = s == 0 ? limb : pipe.waiting[s];
    const uint64_t acc = pipe.factors[s] * taken + pipe.carries[s];
    pipe.carries[s] = over_limb_base(acc);
    produced[s] = acc - pipe.carries[s] * PORTABLE_SWEEP_LIMB_BASE;
  }
#pragma GCC unroll 8
  for (int s = 1; s < PORTABLE_SWEEP_FACTORS; ++s) pipe.waiting[s] = produced[s - 1];
  return produced[PORTABLE_SWEEP_FACTORS - 1];
}

bool holds_more(const sweep_pipeline& pipe) {
  uint64_t any = 0;
#pragma GCC unroll 8
  for (int s = 0; s < PORTABLE_SWEEP_FACTORS; ++s) any |= pipe.carries[s] | pipe.waiting[s];
  return any != 0;
}

}  // namespace

void stop_on_full_store() {
  std::fputs("factorial: the digit store is full; the product does not fit\n", stderr);
  std::abort();
}

void reset_to_one() { digit_store[0] = 1; }

void prepare_store_for(int64_t digits) {
  assert(digits >= 1 && digits <= DIGIT_CAPACITY);
  static large_page_use use;
  ask_for_large_pages_for(digit_store, static_cast<std::size_t>(digits) * sizeof digit_store[0], DIGIT_STORE_BYTES,
                          use);
}

int32_t multiply_by(std::span<const uint64_t> factors, int32_t top) {
  assert(!factors.empty() && factors.size() <= PORTABLE_SWEEP_FACTORS && top >= 0 && top < DIGIT_CAPACITY);
  sweep_pipeline pipe = {};
  for (int s = 0; s < PORTABLE_SWEEP_FACTORS; ++s) {
    // Missing stages multiply by 1, which passes every limb through unchanged.
    pipe.factors[s] = s < static_cast<int>(factors.size()) ? factors[s] : 1;
    assert(pipe.factors[s] >= 1 && pipe.factors[s] <= PORTABLE_SWEEP_MAX_FACTOR);
  }
  constexpr int32_t DELAY = PORTABLE_SWEEP_FACTORS - 1;  // steps from entering stage 0 to leaving the last
  // Slots above `top` are 0, so the limb that holds `top` may be read whole.
  const int32_t held_limbs = top / PORTABLE_SWEEP_LIMB_DIGITS + 1;
  int32_t limb = 0;  // the limb that enters the pipeline; limb - DELAY leaves it
  for (; limb < held_limbs + DELAY; ++limb) {
    const uint64_t entering = limb < held_limbs ? read_limb(limb_slots(limb)) : 0;
    const uint64_t leaving = step(pipe, entering);
    if (limb >= DELAY) write_limb(limb_slots(limb - DELAY), leaving);
  }
  // What the stages still hold spills into fresh limbs, which hold 0.
  for (; holds_more(pipe); ++limb) {
    if (limb - DELAY == DIGIT_CAPACITY / PORTABLE_SWEEP_LIMB_DIGITS) stop_on_full_store();
    write_limb(limb_slots(limb - DELAY), step(pipe, 0));
  }
  return end_pass((limb - DELAY) * PORTABLE_SWEEP_LIMB_DIGITS);
}

void write_digits(const transform_kernel& kernel, int32_t top, std::FILE* stream) {
  // The text goes out in blocks, the highest digits first.
  constexpr int32_t BLOCK = 16384;
  char block[BLOCK];
  for (int32_t highest = top; highest >= 0; highest -= BLOCK) {
    const int32_t count = std::min(highest + 1, BLOCK);
    kernel.digits_to_text(digit_store + (highest + 1 - count), count, block);
    std::fwrite(block, 1, static_cast<std::size_t>(count), stream);
  }
}

void clear_through(int32_t top) {
  for (int32_t k = 0; k <= top; ++k) digit_store[k] = 0;
}

int32_t end_pass(int32_t end) {
  assert(end >= 1 && end <= DIGIT_CAPACITY);
  passes_end = std::max(passes_end, end);
  int32_t top = end - 1;
  while (digit_store[top] == 0) --top;
  return top;
}

void clear_store() { clear_through(passes_end - 1); }
