#include "dialogue/factorial_run.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <optional>

#include "check/result_check.h"
#include "dialogue/console.h"
#include "dialogue/elapsed_time.h"
#include "dialogue/result_file.h"
#include "run/stride_run.h"
#include "store/digit_store.h"

namespace {

// The progress line of every multiple of PROGRESS_INTERVAL from first to
// last, written before the multiplication that applies the multipliers they
// name, and flushed so that a watching user sees the run advance.
void write_progress_lines(int32_t first, int32_t last) {
  for (int32_t m = (first + PROGRESS_INTERVAL - 1) / PROGRESS_INTERVAL * PROGRESS_INTERVAL; m <= last;
       m += PROGRESS_INTERVAL) {
    std::fprintf(console.out, " - Times: %d\n", m);
    std::fflush(console.out);
  }
}

// Multiplies the store, which holds 1, by 1, 2, ..., n with `engine`, stride
// by stride, and returns the new `top`. With `write_progress`, each stride's
// progress lines come before anything of it is computed.
int32_t factorial_into_store(const run_engine& engine, int32_t n, bool write_progress) {
  return compute_factorial(engine, n, [write_progress](int32_t first, int32_t last, int32_t) {
    if (write_progress) write_progress_lines(first, last);
  });
}

// A result that passed its check: its `top`, and the engine that computed
// it, whose loops then turn its digits into text.
struct checked_result {
  int32_t top;
  const run_engine* engine;
};

// Computes n! into the store with `engine` and checks it; where the check
// fails, says so on standard error and computes it again with `fallback`,
// writing no progress line twice. Returns a result that passed its check;
// where both failed, returns nothing, having written a second line on
// standard error and set every slot back to 0.
std::optional<checked_result> checked_factorial(const run_engine& engine, const run_engine& fallback, int32_t n) {
  const int32_t top = factorial_into_store(engine, n, /*write_progress=*/true);
  if (store_holds_factorial(top, n)) return checked_result{top, &engine};
  std::fprintf(console.err,
               "factorial: the %s engine gave a wrong result for %d!, a fault of this program or of the processor; "
               "computing it again with the %s engine\n",
               engine.name, n, fallback.name);
  clear_store();
  reset_to_one();
  const int32_t second_top = factorial_into_store(fallback, n, /*write_progress=*/false);
  if (store_holds_factorial(second_top, n)) return checked_result{second_top, &fallback};
  std::fprintf(console.err,
               "factorial: the %s engine's result for %d! failed its check too; nothing is listed or saved\n",
               fallback.name, n);
  clear_store();
  return std::nullopt;
}

// Writes the listing of the value held in slots 0 to `top` to standard
// output, its digits turned into text by `kernel`'s loop.
void list_result(const transform_kernel& kernel, int32_t top) {
  write_out("\n\n\n Print loop begin: \n\n");
  write_digits(kernel, top, console.out);
  write_out("\n Print loop Done \n");
}

}  // namespace

bool run_factorial(int32_t n, const run_engine& engine, const run_engine& fallback) {
  assert(n >= 1 && n <= N_MAX);
  const auto start = std::chrono::steady_clock::now();
  const std::optional<checked_result> result = checked_factorial(engine, fallback, n);
  if (!result) return false;
  const transform_kernel& kernel = result->engine->transform.kernel;
  list_result(kernel, result->top);
  const int32_t elapsed_seconds = seconds_since(start);
  report_elapsed(console.out, elapsed_seconds);
  offer_save({&kernel, result->top, n, elapsed_seconds});
  clear_through(result->top);
  write_out("\n Factorial loop done \n");
  return true;
}
