#include "factorial_run.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <iostream>

#include "multiply/block_product.h"
#include "multiply/step_multiply.h"
#include "result_file.h"
#include "store/digit_store.h"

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

void run_factorial(int32_t n) {
  assert(n >= 1 && n <= N_MAX);
  const auto start = std::chrono::steady_clock::now();
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = run_step_end(first, n);
    write_progress_lines(first, last);
    top = run_step(RUN_ENGINE, first, last, n, top);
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
