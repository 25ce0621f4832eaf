#include "run/stride_schedule.h"

#include <cassert>

#include "multiply/block_product.h"
#include "store/digit_count.h"

namespace {

// A run of at most this many multipliers is one stride, as is the bottom of
// every chain.
constexpr int32_t FIRST_STRIDE_MOST = BLOCK_MAX_MULTIPLIERS;

// Appends the doubling chain up to e: its halvings down to the first stride,
// then e itself.
void append_chain(stride_schedule& schedule, int32_t e) {
  if (e > FIRST_STRIDE_MOST) append_chain(schedule, e / 2);
  assert(schedule.count < MOST_STRIDES);
  schedule.ends[schedule.count++] = e;
}

// The schedule that ends in `late` strides after 2E: late - 1 of E, then
// one of E / 2, E = n / (late + 1.5); the last takes (E / 2)! and the
// others E!. With no late strides, the chain doubles up to n.
stride_schedule schedule_with(int32_t n, int32_t late) {
  stride_schedule schedule{};
  if (late == 0) {
    append_chain(schedule, n);
    return schedule;
  }
  const auto e = static_cast<int32_t>(int64_t{2} * n / (2 * late + 3));
  const int32_t half = e / 2;
  append_chain(schedule, half);
  assert(schedule.count + late + 2 <= MOST_STRIDES);
  for (int32_t k = 1; k <= late + 1; ++k) schedule.ends[schedule.count++] = k * e;
  schedule.ends[schedule.count++] = n;
  schedule.saved_ends[0] = half;
  schedule.saved_ends[1] = e;
  return schedule;
}

bool every_product_fits(const stride_schedule& schedule, int32_t most_product_limbs) {
  for (int32_t k = 1; k < schedule.count; ++k) {
    const int32_t m = schedule.ends[k - 1];
    if (stride_product_limbs_at_most(m, schedule.ends[k] - m) > most_product_limbs) return false;
  }
  return true;
}

}  // namespace

stride_schedule schedule_strides(int32_t n, int32_t most_product_limbs) {
  assert(n >= 1 && n < BLOCK_MULTIPLIER_LIMIT);
  for (int32_t late = 0;; ++late) {
    assert(late + 2 < MOST_STRIDES / 2);
    const stride_schedule schedule = schedule_with(n, late);
    if (every_product_fits(schedule, most_product_limbs)) return schedule;
  }
}

int32_t stride_product_limbs_at_most(int32_t m, int32_t d) {
  assert(m >= 0 && d >= 1);
  // log10_factorial's error is far below the margin of a digit in 10^6.
  const log_real digits = log10_factorial(int64_t{m} + d) - log10_factorial(m);
  return static_cast<int32_t>((digits * (1 + log_real{1.0} / 1'000'000) + 2) / NTT_LIMB_DIGITS) + 1;
}
