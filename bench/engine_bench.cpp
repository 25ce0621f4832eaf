// Computes n! with one engine and prints its digits, for bench/run.py to time:
//   engine_bench plain N            the straightforward pass, one multiplier at a time
//   engine_bench portable N         the portable sweep
//   engine_bench vector N           the vector sweep
//   engine_bench block-portable N   the program's run with an engine of run_engine.h:
//   engine_bench block-avx2 N       block products through that engine's kernel
//   engine_bench block-avx512 N     where faster, its sweep elsewhere
// A mode whose sweep or kernel cannot run here ends with exit status 3.
// On standard error it prints the digit operations done (slots touched summed
// over every pass; the straightforward pass only) and, given a third word
// `residues`, the residues of the result modulo RESIDUE_PRIMES (which no
// contender computes, so a timed run without them is the fair one).
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "digit_store.h"
#include "factorial_run.h"
#include "plain_pass.h"
#include "residue_check.h"
#include "step_multiply.h"
#include "run_engine.h"

namespace {

int64_t digit_operations = 0;

// 1 to n in the run's steps (factorial_run.h), each applied by `apply`.
template <typename block_step>
int32_t factorial_in_blocks(int32_t n, block_step apply) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n;) {
    const int32_t last = run_step_end(first, n);
    top = apply(first, last, top);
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

// n! in the given mode, or -1 where the mode's engine does not run here.
int32_t factorial_by_mode(std::string_view mode, int32_t n) {
  if (mode == "plain") return plain_factorial(n);
  if (mode == "portable" || mode == "vector") {
    const sweeper* sweep = mode == "portable" ? &PORTABLE_SWEEPER : vector_sweeper();
    if (sweep == nullptr) return -1;
    return factorial_in_blocks(
        n, [&](int32_t first, int32_t last, int32_t top) { return multiply_through(*sweep, first, last, top); });
  }
  const run_engine* engine = mode == "block-portable" ? &PORTABLE_ENGINE
                             : mode == "block-avx2"   ? avx2_engine()
                                                      : avx512_engine();
  if (engine == nullptr) return -1;
  return factorial_in_blocks(
      n, [&](int32_t first, int32_t last, int32_t top) { return run_step(*engine, first, last, n, top); });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 || argc == 4 ? argv[1] : "";
  const bool residues = argc == 4 && std::string_view(argv[3]) == "residues";
  if ((mode != "plain" && mode != "portable" && mode != "vector" && mode != "block-portable" && mode != "block-avx2" &&
       mode != "block-avx512") ||
      (argc == 4 && !residues)) {
    std::cerr << "usage: engine_bench plain|portable|vector|block-portable|block-avx2|block-avx512 N [residues]\n";
    return 2;
  }
  const int32_t n = std::atoi(argv[2]);
  std::ios::sync_with_stdio(false);
  reset_to_one();
  const int32_t top = factorial_by_mode(mode, n);
  if (top < 0) {
    std::cerr << "engine_bench: " << mode << " does not run on this processor\n";
    return 3;
  }
  write_digits(top, std::cout);
  std::cout << '\n';
  std::cerr << digit_operations << '\n';
  if (residues) {
    for (uint32_t prime : RESIDUE_PRIMES) std::cerr << store_residue(top, prime) << ' ';
    std::cerr << '\n';
  }
  return 0;
}
