// Computes n! with one engine and prints its digits, for bench/run.py to time:
//   engine_bench plain N            the straightforward pass, one multiplier at a time
//   engine_bench portable N         the portable sweep
//   engine_bench vector N           the vector sweep
//   engine_bench block-vector N     the program's run: block products through the
//                                   transform where faster, the vector sweep elsewhere
//   engine_bench block-portable N   the same with the portable sweep, as the build
//                                   without the vector sweep runs
// The modes with the vector sweep end with exit status 3 where it cannot run.
// On standard error it prints the digit operations done (slots touched summed
// over every pass; the straightforward pass only) and the residues of the
// result modulo RESIDUE_PRIMES.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "digit_store.h"
#include "factorial_run.h"
#include "plain_pass.h"
#include "residue_check.h"
#include "sweep_engine.h"

namespace {

int64_t digit_operations = 0;

// 1 to n in progress blocks, each applied by `apply` (multiply_through or
// multiply_block) with `sweep`.
int32_t factorial_in_blocks(int32_t n, const sweep_engine& sweep,
                            int32_t (*apply)(const sweep_engine&, int32_t, int32_t, int32_t)) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = progress_block_end(first, n);
    top = apply(sweep, first, last, top);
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
  const bool block = mode == "block-vector" || mode == "block-portable";
  if (mode != "plain" && mode != "portable" && mode != "vector" && !block) {
    std::cerr << "usage: engine_bench plain|portable|vector|block-vector|block-portable N\n";
    return 2;
  }
  const bool with_vector = mode == "vector" || mode == "block-vector";
  if (with_vector && vector_engine() == nullptr) {
    std::cerr << "engine_bench: the vector sweep does not run here\n";
    return 3;
  }
  const sweep_engine& sweep = with_vector ? *vector_engine() : PORTABLE_ENGINE;
  const int32_t n = std::atoi(argv[2]);
  std::ios::sync_with_stdio(false);
  reset_to_one();
  const int32_t top =
      mode == "plain" ? plain_factorial(n) : factorial_in_blocks(n, sweep, block ? multiply_block : multiply_through);
  write_digits(top, std::cout);
  std::cout << '\n';
  std::cerr << digit_operations << '\n';
  for (uint32_t prime : RESIDUE_PRIMES) std::cerr << store_residue(top, prime) << ' ';
  std::cerr << '\n';
  return 0;
}
