// Computes n! with one engine and prints its digits, for bench/run.py to time:
//   engine_bench plain N            the straightforward pass, one multiplier at a time
//   engine_bench portable N         the portable sweep
//   engine_bench vector N           the vector sweep
//   engine_bench block-ENGINE N     the program's run with the engine of the
//                                   registry (run_engine.h) of that short
//                                   name (block-avx2, block-portable, ...):
//                                   its strides as the program takes them
//                                   (stride_run.h)
// On standard error it prints what it measured as key=value lines:
//   digit_operations   slots touched summed over every pass (the
//                      straightforward pass only; 0 otherwise)
//   residues           given a third word `residues`: the result modulo each
//                      of RESIDUE_PRIMES (which no contender computes, so a
//                      timed run without them is the fair one)
// and for the program's run:
//   store_passes       the passes over the store (strides)
//   last_line_seconds  the seconds until the stride that the program begins
//                      with its last progress line
//   end_seconds        the seconds until every digit is written
//   check_seconds      the seconds that the program's own check of the result
//                      (check/result_check.h) takes after that
//   engine_bench transform-ENGINE LOG   the time of one butterfly of the long
//                                       transform of 2^LOG points (long_ntt.h)
//                                       with that engine's kernel, in
//                                       nanoseconds
//   engine_bench constants              the program's figures that the
//                                       benchmark takes: largest (N_MAX),
//                                       progress_interval, residue_primes,
//                                       and engines, the registry's, fastest
//                                       first, each as short_name:name
// A mode whose sweep or engine cannot run here ends with exit status 3.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "check/result_check.h"
#include "dialogue/factorial_run.h"
#include "plain_pass.h"
#include "platform/reserved_memory.h"
#include "residue_check.h"
#include "run/first_stride.h"
#include "run/run_engine.h"
#include "run/stride_run.h"
#include "store/digit_store.h"
#include "transform/long_ntt.h"

namespace {

using bench_clock = std::chrono::steady_clock;

int64_t digit_operations = 0;
int32_t store_passes = 0;
bench_clock::time_point last_progress_line;

// 1 to n by `sweep` alone, in the progress blocks of PROGRESS_INTERVAL
// multipliers.
int32_t swept_factorial(const sweeper& sweep, int32_t n) {
  int32_t top = 0;
  for (int32_t first = 1; first <= n; first += PROGRESS_INTERVAL)
    top = multiply_through(sweep, first, std::min(n, first + PROGRESS_INTERVAL - 1), top);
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

// The engine of the registry whose short name follows `prefix` in `mode`,
// where the mode has the prefix and the engine runs here; nullptr otherwise.
const run_engine* engine_of_mode(std::string_view mode, std::string_view prefix) {
  if (!mode.starts_with(prefix)) return nullptr;
  const engine_row* row = engine_row_named(mode.substr(prefix.size()));
  return row == nullptr ? nullptr : row->engine();
}

// n! in the given mode, or -1 where the mode's engine does not run here.
int32_t factorial_by_mode(std::string_view mode, int32_t n) {
  if (mode == "plain") return plain_factorial(n);
  if (mode == "portable" || mode == "vector") {
    const sweeper* sweep = mode == "portable" ? &PORTABLE_SWEEPER : vector_sweeper();
    if (sweep == nullptr) return -1;
    return swept_factorial(*sweep, n);
  }
  const run_engine* engine = engine_of_mode(mode, "block-");
  if (engine == nullptr) return -1;
  return compute_factorial(*engine, n, [](int32_t first, int32_t last, int32_t) {
    if (last / PROGRESS_INTERVAL > (first - 1) / PROGRESS_INTERVAL) last_progress_line = bench_clock::now();
    ++store_passes;
  });
}

// Nanoseconds per butterfly of a forward and an inverse long transform of
// 2^log points with `engine`'s kernel, over enough of them to take about a
// second; the first pair, which builds the tables, is not timed.
double butterfly_nanoseconds(const run_engine& engine, int32_t log) {
  const int32_t n = int32_t{1} << log;
  std::vector<uint32_t> values(n);
  std::mt19937 random(1);
  for (uint32_t& value : values) value = random() % NTT_LIMB_BASE;
  std::vector<uint32_t> factor = values;
  long_prepare_factor(engine.transform, factor.data(), n, log, 0);
  const int64_t butterflies = int64_t{n} / 2 * log * 2;
  const int64_t pairs = std::max<int64_t>(2, (int64_t{1} << 30) / butterflies);
  bench_clock::time_point start;
  for (int64_t pair = 0; pair <= pairs; ++pair) {
    if (pair == 1) start = bench_clock::now();
    long_forward_transform(engine.transform, values.data(), log, 0);
    long_inverse_transform_of_product(engine.transform, values.data(), factor.data(), log, 0);
  }
  const std::chrono::duration<double, std::nano> elapsed = bench_clock::now() - start;
  return elapsed.count() / static_cast<double>(pairs * butterflies);
}

bool known_mode(std::string_view mode) {
  if (mode == "plain" || mode == "portable" || mode == "vector") return true;
  constexpr std::string_view ENGINE_PREFIXES[] = {"block-", "transform-"};
  return std::ranges::any_of(ENGINE_PREFIXES, [mode](std::string_view prefix) {
    return mode.starts_with(prefix) && engine_row_named(mode.substr(prefix.size())) != nullptr;
  });
}

// The figures of the program that the benchmark takes, as key=value lines.
void print_constants() {
  std::cout << "largest=" << N_MAX << "\nprogress_interval=" << PROGRESS_INTERVAL << "\nresidue_primes=";
  for (const char* separator = ""; uint32_t prime : RESIDUE_PRIMES) std::cout << std::exchange(separator, " ") << prime;
  std::cout << "\nengines=";
  for (const char* separator = ""; const engine_row& row : ENGINE_REGISTRY)
    std::cout << std::exchange(separator, " ") << row.short_name << ':' << row.name;
  std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "constants") {
    print_constants();
    return 0;
  }
  const std::string_view mode = argc == 3 || argc == 4 ? argv[1] : "";
  const bool residues = argc == 4 && std::string_view(argv[3]) == "residues";
  if (!known_mode(mode) || (argc == 4 && !residues)) {
    std::cerr << "usage: engine_bench plain|portable|vector|block-ENGINE N [residues]\n"
                 "       engine_bench transform-ENGINE LOG\n"
                 "       engine_bench constants\n"
                 "ENGINE: a short name from the engines that `engine_bench constants` lists\n";
    return 2;
  }
  const int32_t n = std::atoi(argv[2]);
  std::ios::sync_with_stdio(false);
  if (!reserve_held_memory()) {
    std::perror("engine_bench: cannot reserve the program's memory");
    return 1;
  }
  if (mode.starts_with("transform-")) {
    const run_engine* engine = engine_of_mode(mode, "transform-");
    if (engine == nullptr || n < 1 || n > LONG_LARGEST_LOG) return engine == nullptr ? 3 : 2;
    std::cout << butterfly_nanoseconds(*engine, n) << '\n';
    return 0;
  }
  const auto start = bench_clock::now();
  prepare_store_for(factorial_digit_count(n));
  reset_to_one();
  const int32_t top = factorial_by_mode(mode, n);
  if (top < 0) {
    std::cerr << "engine_bench: " << mode << " does not run on this processor\n";
    return 3;
  }
  // A run of the program's engine lists as the program does; the sweeps and
  // the straightforward pass with the portable loop.
  const run_engine* engine = engine_of_mode(mode, "block-");
  write_digits(engine == nullptr ? PORTABLE_KERNEL : engine->transform.kernel, top, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  const auto end = bench_clock::now();
  const bool passed = store_holds_factorial(top, n);
  const double check_seconds = std::chrono::duration<double>(bench_clock::now() - end).count();
  if (!passed) {
    std::cerr << "engine_bench: the result of " << mode << " for " << n << " failed the program's check\n";
    return 4;
  }
  std::cerr << "digit_operations=" << digit_operations << '\n';
  if (residues) {
    std::cerr << "residues=";
    for (const char* separator = ""; uint32_t prime : RESIDUE_PRIMES)
      std::cerr << std::exchange(separator, " ") << store_residue(top, prime);
    std::cerr << '\n';
  }
  if (mode.starts_with("block-")) {
    const auto seconds = [&](bench_clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    std::cerr << "store_passes=" << store_passes
              << "\nlast_line_seconds=" << (n >= PROGRESS_INTERVAL ? seconds(last_progress_line) : 0.0)
              << "\nend_seconds=" << seconds(end) << "\ncheck_seconds=" << check_seconds << '\n';
  }
  return 0;
}
