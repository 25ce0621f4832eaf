// Computes n! with one engine and prints its digits, for bench/run.py to time:
//   engine_bench fast N    the program's engine
//   engine_bench plain N   the straightforward pass, one multiplier at a time
// On standard error it prints the digit operations done: slots touched summed
// over every pass.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "digit_store.h"
#include "factorial_run.h"
#include "plain_pass.h"

namespace {

int64_t digit_operations = 0;

int32_t fast_factorial(int32_t n) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = progress_block_end(first, n);
    top = multiply_through(RUN_ENGINE, first, last, top);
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
  if (argc != 3 || (std::strcmp(argv[1], "fast") != 0 && std::strcmp(argv[1], "plain") != 0)) {
    std::cerr << "usage: engine_bench fast|plain N\n";
    return 2;
  }
  const int32_t n = std::atoi(argv[2]);
  std::ios::sync_with_stdio(false);
  reset_to_one();
  const int32_t top = std::strcmp(argv[1], "fast") == 0 ? fast_factorial(n) : plain_factorial(n);
  write_digits(top, std::cout);
  std::cout << '\n';
  std::cerr << digit_operations << '\n';
  return 0;
}
