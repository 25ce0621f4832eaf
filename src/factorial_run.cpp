#include "factorial_run.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <iostream>

#include "block_product.h"
#include "digit_store.h"
#include "result_file.h"
#include "transform_multiply.h"

namespace {

// Binary search for the largest n whose factorial has at most `capacity`
// digits; the digit count grows with n.
int32_t largest_factorial_within(int64_t capacity) {
  int32_t fits = 1;
  int32_t too_big = INT32_MAX;
  while (too_big - fits > 1) {
    const int32_t middle = fits + (too_big - fits) / 2;
    if (factorial_digit_count(middle) <= capacity) {
      fits = middle;
    } else {
      too_big = middle;
    }
  }
  return fits;
}

static_assert(PROGRESS_INTERVAL + JOINED_LAST_BLOCK <= BLOCK_MAX_MULTIPLIERS,
              "a progress block, with a last block that joins it, fits one block product");

// The product of m, m + 1, ... for as long as it stays at most max_factor
// (m alone at least), up to `last`; advances m past the multipliers taken.
uint64_t fold_from(int64_t& m, int32_t last, uint64_t max_factor) {
  auto factor = static_cast<uint64_t>(m++);
  while (m <= last && factor <= max_factor / static_cast<uint64_t>(m)) factor *= static_cast<uint64_t>(m++);
  return factor;
}

// A progress block that takes at least this many sweeps is applied faster as
// one block product through the transform, with every engine; a block of one
// sweep is faster by the sweep (measured: doc/performance.md, Crossovers).
constexpr int32_t FEWEST_SWEEPS_FOR_TRANSFORM = 2;

// The sweeps multiply_through takes for first to last.
int32_t sweeps_for(const sweeper& sweep, int32_t first, int32_t last) {
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last; ++factor_count) fold_from(m, last, sweep.max_factor);
  return (factor_count + sweep.factors_per_sweep - 1) / sweep.factors_per_sweep;
}

uint32_t block_limbs[BLOCK_PRODUCT_MAX_LIMBS];

// The progress line of every multiple of PROGRESS_INTERVAL from first to
// last, written before the multiplication that applies the multipliers they
// name, and flushed so that a watching user sees the run advance.
void write_progress_lines(int32_t first, int32_t last) {
  for (int32_t m = (first + PROGRESS_INTERVAL - 1) / PROGRESS_INTERVAL * PROGRESS_INTERVAL; m <= last;
       m += PROGRESS_INTERVAL)
    std::cout << " - Times: " << m << '\n' << std::flush;
}

int32_t seconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

}  // namespace

int64_t factorial_digit_count(int32_t n) {
  // log10(n!) = lgamma(n + 1) / ln 10. In long double the error stays far
  // below the distance of log10(n!) from the nearest integer for every n the
  // store can hold (the tests check both sides of N_MAX and every n <= 300).
  const long double log10_factorial = std::lgamma(static_cast<long double>(n) + 1.0L) / std::log(10.0L);
  return static_cast<int64_t>(std::floor(log10_factorial)) + 1;
}

const int32_t N_MAX = largest_factorial_within(DIGIT_CAPACITY);

int32_t progress_block_end(int32_t first, int32_t n) {
  return std::min(n, (first / PROGRESS_INTERVAL + 1) * PROGRESS_INTERVAL - 1);
}

int32_t run_step_end(int32_t first, int32_t n) {
  const int32_t last = progress_block_end(first, n);
  return n - last <= JOINED_LAST_BLOCK ? n : last;
}

int32_t multiply_through(const sweeper& sweep, int32_t first, int32_t last, int32_t top) {
  assert(first >= 1 && static_cast<uint64_t>(last) <= sweep.max_factor);
  uint64_t factors[MOST_SWEEP_FACTORS];
  int32_t factor_count = 0;
  for (int64_t m = first; m <= last;) {
    factors[factor_count++] = fold_from(m, last, sweep.max_factor);
    if (factor_count == sweep.factors_per_sweep) {
      top = sweep.multiply_by(std::span(factors, factor_count), top);
      factor_count = 0;
    }
  }
  if (factor_count > 0) top = sweep.multiply_by(std::span(factors, factor_count), top);
  return top;
}

int32_t multiply_block(const run_engine& engine, int32_t first, int32_t last, int32_t top) {
  assert(first >= 1 && first <= last && last - first < BLOCK_MAX_MULTIPLIERS && last < BLOCK_MULTIPLIER_LIMIT);
  if (sweeps_for(engine.sweep, first, last) < FEWEST_SWEEPS_FOR_TRANSFORM)
    return multiply_through(engine.sweep, first, last, top);
  const int32_t count = block_product(engine.kernel, first, last, block_limbs);
  return multiply_store_by(engine.kernel, block_limbs, count, top);
}

void run_factorial(int32_t n) {
  assert(n >= 1 && n <= N_MAX);
  const auto start = std::chrono::steady_clock::now();
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = run_step_end(first, n);
    write_progress_lines(first, last);
    top = multiply_block(RUN_ENGINE, first, last, top);
    first = last + 1;
  }
  list_result(top);
  const int32_t elapsed_seconds = seconds_since(start);
  report_elapsed(std::cout, elapsed_seconds);
  offer_save(top, n, elapsed_seconds);
  clear_through(top);
  std::cout << "\n Factorial loop done \n";
}

void list_result(int32_t top) {
  std::cout << "\n\n\n Print loop begin: \n\n";
  write_digits(top, std::cout);
  std::cout << "\n Print loop Done \n";
}

void report_elapsed(std::ostream& stream, int32_t elapsed_seconds) {
  stream << "\nIt took " << elapsed_seconds << " seconds or " << elapsed_seconds / 60 << " minutes or "
         << elapsed_seconds / 60 / 60 << " hours\n\n";
}
