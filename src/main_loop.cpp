/*
 * Prompts for numbers and runs a factorial for each, until 0, end of input or a failure. A nonzero
 * number goes from read_request to main_loop_with, which prepares the store, resets it and only
 * then starts the run. The status tells a normal end (0) from failed output (1) and a failed run.
 */
#include "main_loop.h"

#include <iostream>
#include <limits>

#include "factorial_run.h"
#include "store/digit_store.h"

namespace {

// Clears a failed read and drops the rest of the input line, newline included.
// Returns false if input ended meanwhile.
bool drop_rest_of_line() {
  // The error state goes first: ignore() extracts nothing from a failed stream.
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return !std::cin.eof();
}

}  // namespace

std::optional<int32_t> read_request() {
  for (;;) {
    std::cout << "Enter number to work out: (0 to exit)\n\n" << std::flush;
    if (!std::cout) {
      std::cerr << "factorial: standard output could not be written\n";
      return std::nullopt;
    }
    int32_t n = 0;
    if (std::cin >> n) {
      // An accepted number leaves the rest of its line unread, so "5 6" answers two prompts.
      if (n >= 0 && n <= N_MAX) return n;
      if (n < 0) {
        std::cout << "Negative numbers have no factorial; ";
      } else {
        std::cout << "Too big, the largest number is " << N_MAX << "; ";
      }
    } else if (std::cin.eof()) {
      return 0;
    } else {
      std::cout << "That's not a number; ";
    }
    if (!drop_rest_of_line()) return 0;
  }
}

int main_loop() { return main_loop_with(RUN_ENGINE, PORTABLE_ENGINE); }

int main_loop_with(const run_engine& engine, const run_engine& fallback) {
  std::cout << "Factorial!\nMade by Quennvald - Written in C++\n\n\n";
  for (;;) {
    const std::optional<int32_t> n = read_request();
    if (!n) return 1;
    if (*n == 0) return 0;
    prepare_store_for(factorial_digit_count(*n));
    reset_to_one();
    if (!run_factorial(*n, engine, fallback)) return RESULT_CHECK_FAILED_STATUS;
    std::cout << "\n\nDone...\n";
  }
}
