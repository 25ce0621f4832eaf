// The factorial run: multiplies the digit store by 1, 2, ..., n with a
// progress line every PROGRESS_INTERVAL multipliers, lists the result, reports
// the time taken, offers to save it and leaves the store cleared for the next
// request.
#pragma once

#include <cstdint>

#include "run/run_engine.h"
#include "store/digit_count.h"
#include "store/digit_store.h"

inline constexpr int32_t PROGRESS_INTERVAL = 10000;

// The largest n whose factorial has at most `capacity` digits, by binary
// search: the digit count grows with n.
constexpr int32_t largest_factorial_within(int64_t capacity) {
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

// The largest n whose factorial fits in the digit store (at most
// DIGIT_CAPACITY digits); larger requests are refused before they start.
inline constexpr int32_t N_MAX = largest_factorial_within(DIGIT_CAPACITY);

// Computes n! with `engine` and checks it (check/result_check.h); where the
// check fails, computes it again with `fallback` (the program's is
// PORTABLE_ENGINE) and checks that. Then lists the result that passed on
// standard output, reports the elapsed time, which includes the check and the
// listing, offers to save the result and returns true. Where both results
// failed, lists and saves nothing and returns false, having said so on
// standard error.
// Requires: the store holds 1 (reset_to_one); 1 <= n <= N_MAX.
// Leaves every slot it wrote at 0.
bool run_factorial(int32_t n, const run_engine& engine, const run_engine& fallback);
