#include "run/stride_run.h"

#include <algorithm>
#include <cassert>

#include "multiply/binomial.h"
#include "multiply/limb_factor.h"
#include "multiply/prime_sieve.h"
#include "platform/large_pages.h"
#include "platform/reserved_memory.h"
#include "run/first_stride.h"
#include "store/digit_store.h"
#include "transform/store_pass.h"

namespace {

// A stride's binomial, times the few multipliers by which d passes the
// factorial that the stride takes for d!: at most C(m + d, d) < 2^(m + d)
// and a limb for each multiplier, with the binomial's working room.
constexpr int32_t BINOMIAL_LIMBS =
    static_cast<int32_t>(BLOCK_MULTIPLIER_LIMIT * 0.30103 / NTT_LIMB_DIGITS) + MOST_STRIDES + BINOMIAL_SLACK_LIMBS;
constexpr std::size_t BINOMIAL_BYTES = BINOMIAL_LIMBS * sizeof(uint32_t);
uint32_t* binomial_buffer = nullptr;
[[maybe_unused]] const bool BINOMIAL_HELD = hold_for_life(binomial_buffer, BINOMIAL_BYTES, LARGE_PAGE_BYTES);

// A stride's product, C(m + d, d) * d!, in wide limbs, which the store pass
// then takes for its scratch.
constexpr std::size_t STRIDE_PRODUCT_BYTES = (LONG_FACTOR_MAX_WIDE + 1) * sizeof(uint64_t);
uint64_t* stride_product = nullptr;
[[maybe_unused]] const bool STRIDE_PRODUCT_HELD = hold_for_life(stride_product, STRIDE_PRODUCT_BYTES, LARGE_PAGE_BYTES);

// (E / 2)! and E!, side by side, which the late strides take: E! is no
// longer than a stride's product, which it divides, and (E / 2)!^2 divides
// E!.
constexpr int32_t SAVED_LIMBS = LONG_FACTOR_MAX_LIMBS + LONG_FACTOR_MAX_LIMBS / 2 + 1;
constexpr std::size_t SAVED_BYTES = SAVED_LIMBS * sizeof(uint32_t);
uint32_t* saved_limbs = nullptr;
[[maybe_unused]] const bool SAVED_HELD = hold_for_life(saved_limbs, SAVED_BYTES, LARGE_PAGE_BYTES);
struct saved_factorial {
  int32_t of;  // 0 before a run has saved it
  int32_t start;
  int32_t count;
};
saved_factorial saved[SAVED_FACTORIALS];

// How far the runs have asked for large pages in each buffer.
large_page_use binomial_buffer_use;
large_page_use stride_product_use;
large_page_use saved_limbs_use;

// Each saved factorial's spectrum is kept (transform_scratch.h) by the
// doubling pass that starts from it: that pass transforms the store, which
// holds the saved factorial, and half its spectrum is the one that the
// later strides' products of that factorial take (multiply_to_wide), one
// transform a prime fewer each.
static_assert(KEPT_SPECTRA == SAVED_FACTORIALS);

// The spectrum to keep for the doubling pass from m, where the store then
// holds a saved factorial; else nullptr.
long_spectrum* spectrum_to_keep_from(const stride_schedule& schedule, int32_t m) {
  for (int32_t index = 0; index < SAVED_FACTORIALS; ++index) {
    if (schedule.saved_ends[index] == m) return &spectrum_to_keep(index);
  }
  return nullptr;
}

// The factorial that d! is taken from, as a number: the store itself,
// which holds m!, where d >= m, else the longest saved factorial that d!
// holds; `of` is the one it is the factorial of.
struct factorial_source {
  long_number number;
  int32_t of;
};

factorial_source factorial_below(int32_t m, int32_t d, int32_t top) {
  if (d >= m) return {{nullptr, digit_store, top + 1}, m};
  int32_t from = -1;
  for (int32_t index = 0; index < SAVED_FACTORIALS; ++index) {
    const saved_factorial& factorial = saved[index];
    if (factorial.of > 0 && factorial.of <= d && (from < 0 || factorial.of > saved[from].of)) from = index;
  }
  assert(from >= 0);
  return {{saved_limbs + saved[from].start, nullptr, saved[from].count, kept_spectrum(from)}, saved[from].of};
}

// Keeps the store's value, end!, as saved factorial `index`, after the one
// before it.
void save_store(const transform_engine& engine, int32_t index, int32_t end, int32_t top) {
  const int32_t start = index == 0 ? 0 : saved[index - 1].start + saved[index - 1].count;
  assert(start + top / NTT_LIMB_DIGITS + 1 <= SAVED_LIMBS);
  ask_for_large_pages_for(saved_limbs,
                          (static_cast<std::size_t>(start) + top / NTT_LIMB_DIGITS + 1) * sizeof saved_limbs[0],
                          SAVED_BYTES, saved_limbs_use);
  saved[index] = {end, start, read_store(engine, top, saved_limbs + start)};
}

}  // namespace

int32_t apply_stride(const run_engine& engine, const stride_schedule& schedule, int32_t k, int32_t top) {
  assert(k >= 0 && k < schedule.count);
  const int32_t last = schedule.ends[k];
  if (k == 0) {
    std::ranges::fill(saved, saved_factorial{});  // a new run
    release_kept_spectra();
    top = multiply_first_stride(engine, last);
  } else {
    const int32_t m = schedule.ends[k - 1];
    const int32_t d = last - m;
    const int32_t product_limbs = stride_product_limbs_at_most(m, d);
    assert(product_limbs <= STRIDE_PRODUCT_MAX_LIMBS);
    // The binomial is no longer than the product; the pass also takes the
    // product's buffer for its scratch, as long as the product.
    ask_for_large_pages_for(
        binomial_buffer, std::min(static_cast<std::size_t>(product_limbs) * sizeof binomial_buffer[0], BINOMIAL_BYTES),
        BINOMIAL_BYTES, binomial_buffer_use);
    ask_for_large_pages_for(stride_product,
                            static_cast<std::size_t>(wide_count_for(product_limbs) + 1) * sizeof stride_product[0],
                            STRIDE_PRODUCT_BYTES, stride_product_use);
    if (k == 1) sieve_primes_up_to(schedule.ends[schedule.count - 1]);
    // The product is C(m + d, d) * base! * (base + 1) * ... * d, base! the
    // factorial it is taken from: its multipliers go into the binomial.
    const factorial_source factorial = factorial_below(m, d, top);
    int32_t binomial = binomial_limbs(engine.transform, m, d, binomial_buffer, BINOMIAL_LIMBS);
    assert(d - factorial.of <= MOST_STRIDES);
    for (int32_t multiplier = factorial.of + 1; multiplier <= d; ++multiplier)
      binomial = multiply_limbs_by_factor(binomial_buffer, binomial, static_cast<uint64_t>(multiplier));
    if (factorial.number.digits != nullptr) {
      top = multiply_store_by_itself_times(engine.transform, binomial_buffer, binomial, top, stride_product,
                                           spectrum_to_keep_from(schedule, m));
    } else {
      top = multiply_store_by_product(engine.transform, factorial.number, binomial_buffer, binomial, top,
                                      stride_product, k == schedule.count - 1);
    }
  }
  for (int32_t index = 0; index < SAVED_FACTORIALS; ++index) {
    if (last == schedule.saved_ends[index]) save_store(engine.transform, index, last, top);
  }
  return top;
}
