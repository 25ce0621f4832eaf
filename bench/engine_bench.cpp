// Computes n! with one engine and prints its digits, for bench/run.py to time:
//   engine_bench portable N   the portable sweep
//   engine_bench vector N     the vector sweep (exit status 3 where it cannot run)
//   engine_bench plain N      the straightforward pass, one multiplier at a time
//   engine_bench block N      the program's run: block products and the transform
//                             where they are faster, the faster sweep elsewhere
// On standard error it prints the digit operations done: slots touched summed
// over every pass.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "digit_store.h"
#include "factorial_run.h"
#include "plain_pass.h"
#include "sweep_engine.h"

namespace {

int64_t digit_operations = 0;

int32_t sweep_factorial(const sweep_engine& engine, int32_t n) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = progress_block_end(first, n);
    top = multiply_through(engine, first, last, top);
    first = last + 1;
  }
  return top;
}

int32_t block_factorial(int32_t n) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = progress_block_end(first, n);
    top = multiply_block(first, last, top);
    first = last + 1;
  }
  return top;
}

int32_t plain_factorial(int32_t n) {
  int32_t top = 0;
  for (int32_t m = 1; m <= n; ++m) {
    top = plain_multiply_by(digit_store, m, top);
    digit_operations += top + 1;
  }
  return top;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "portable" && mode != "vector" && mode != "plain" && mode != "block") {
    std::cerr << "usage: engine_bench portable|vector|plain|block N\n";
    return 2;
  }
  if (mode == "vector" && vector_engine() == nullptr) {
    std::cerr << "engine_bench: the vector sweep does not run here\n";
    return 3;
  }
  const int32_t n = std::atoi(argv[2]);
  std::ios::sync_with_stdio(false);
  reset_to_one();
  const int32_t top = mode == "plain"      ? plain_factorial(n)
                      : mode == "block"    ? block_factorial(n)
                      : mode == "portable" ? sweep_factorial(PORTABLE_ENGINE, n)
                                           : sweep_factorial(*vector_engine(), n);
  write_digits(top, std::cout);
  std::cout << '\n';
  std::cerr << digit_operations << '\n';
  return 0;
}
