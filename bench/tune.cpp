// Measures each crossover of the plan (transform/transform_plan.h) with
// each engine this processor runs, and prints each engine's table of
// thresholds as run/engine_thresholds.h holds it (make tune):
//   smallest_kernel_log          transforms of 2^log points by the kernel's
//                                loops against the portable ones
//   schoolbook_limbs             products of n by n and n by 32n limbs by
//                                schoolbook columns against the transform
//   two_prime_coefficients       products by two primes on narrow limbs
//                                against three on wide ones
//   whole_store_cost_percent     a store times a short factor in one
//                                product against the store pass
//   fewest_sweeps_for_transform  a first stride of k sweeps by the sweeps
//                                against its factorial from its factors
// Each crossover takes the thresholds measured before it. Each pair of ways
// is timed side by side, in alternating trials, the fastest trial of each
// kept; a line for each measurement gives the ratio way A / way B (above
// 1: B is faster). The threshold is the one under which the measured runs
// take least time in all: way A below it and way B from it on, or the
// other way round, as the plan takes them. So a size where one way wins by
// the rounding of its transform's length moves it only where that
// outweighs the sizes around it.
//   tune [ENGINE ...]   only the engines of those short names

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "multiply/block_product.h"
#include "platform/reserved_memory.h"
#include "run/first_stride.h"
#include "run/run_engine.h"
#include "store/digit_store.h"
#include "transform/limb_product.h"
#include "transform/long_limbs.h"
#include "transform/ntt.h"
#include "transform/store_pass.h"

namespace {

using tune_clock = std::chrono::steady_clock;

// Each side of a pair is timed in this many trials, alternating with the
// other's, each trial of enough runs to take about TRIAL_SECONDS.
constexpr int TRIALS = 11;
constexpr double TRIAL_SECONDS = 0.02;

// Seconds of one run of `run`, which returns the seconds it timed itself
// (so that what it does to set up a run is left out).
using timed_run = std::function<double()>;

// The fastest trial's seconds a run of a and of b, side by side.
std::pair<double, double> fastest_of_each(const timed_run& a, const timed_run& b) {
  const double first = std::max(a(), b());
  const int runs = std::clamp(static_cast<int>(TRIAL_SECONDS / std::max(first, 1e-7)), 1, 100000);
  double best_a = 1e30;
  double best_b = 1e30;
  for (int trial = 0; trial < TRIALS; ++trial) {
    for (const bool a_side : {trial % 2 == 0, trial % 2 != 0}) {
      double seconds = 0;
      for (int run = 0; run < runs; ++run) seconds += a_side ? a() : b();
      (a_side ? best_a : best_b) = std::min(a_side ? best_a : best_b, seconds / runs);
    }
  }
  return {best_a, best_b};
}

// How long `work` takes, as a timed_run's result.
template <typename work_type>
double seconds_of(work_type work) {
  const auto start = tune_clock::now();
  work();
  return std::chrono::duration<double>(tune_clock::now() - start).count();
}

std::mt19937_64 random_numbers(20270105);

std::vector<uint32_t> random_limbs(int32_t count) {
  std::vector<uint32_t> limbs(count);
  for (uint32_t& limb : limbs) limb = static_cast<uint32_t>(random_numbers() % NTT_LIMB_BASE);
  limbs.back() = NTT_LIMB_BASE - 1;
  return limbs;
}

// Where way b should take over, from the ratios way a / way b at sizes in
// increasing order: the index of the first size from which taking way b
// at every size gives the runs the least time in all (the largest product
// of the ratios from there on), or ratios.size() where way a everywhere
// does.
size_t first_of_b(const std::vector<double>& ratios) {
  size_t best = ratios.size();
  double best_gain = 0;
  double gain = 0;  // log of the product of the ratios from k on
  for (size_t k = ratios.size(); k-- > 0;) {
    gain += std::log(ratios[k]);
    if (gain > best_gain) best_gain = gain, best = k;
  }
  return best;
}

void print_ratio(const char* engine, const char* crossover, const std::string& size, double ratio) {
  std::printf("%s %s %s: %.3f\n", engine, crossover, size.c_str(), ratio);
  std::fflush(stdout);
}

// A run of a * b by multiply_limbs with `engine`'s kernel and `thresholds`,
// their `field` set to `value`.
timed_run product_with(const run_engine& engine, const plan_thresholds& thresholds, int32_t plan_thresholds::*field,
                       int32_t value, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                       std::vector<uint32_t>& product) {
  plan_thresholds trial = thresholds;
  trial.*field = value;
  return [&engine, trial, &a, &b, &product] {
    const transform_engine by = {engine.transform.kernel, trial};
    return seconds_of([&] {
      multiply_limbs(by, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                     product.data());
    });
  };
}

// A transform pair of 2^log points by the portable loops (a) and the
// kernel's (b).
int32_t tune_smallest_kernel_log(const run_engine& engine, plan_thresholds thresholds) {
  std::vector<int32_t> logs;
  std::vector<double> ratios;
  for (int32_t log = TRANSFORM_KERNEL_SMALLEST_LOG; log <= 10; ++log) {
    const int32_t n = int32_t{1} << log;
    std::vector<uint32_t> values(n, 1);
    std::vector<uint32_t> factor(n, 1);
    const auto pair_with = [&](int32_t smallest) -> timed_run {
      return [&, smallest] {
        plan_thresholds trial = thresholds;
        trial.smallest_kernel_log = smallest;
        const transform_engine loops = {engine.transform.kernel, trial};
        return seconds_of([&] {
          forward_transform(loops, values.data(), log, 0);
          inverse_transform_of_product(loops, values.data(), factor.data(), log, 0);
        });
      };
    };
    const auto [portable, kernel] = fastest_of_each(pair_with(LONG_ROW_LOG), pair_with(TRANSFORM_KERNEL_SMALLEST_LOG));
    logs.push_back(log);
    ratios.push_back(portable / kernel);
    print_ratio(engine.name, "smallest_kernel_log", "2^" + std::to_string(log), ratios.back());
  }
  const size_t from = first_of_b(ratios);
  return from < logs.size() ? logs[from] : LONG_ROW_LOG;
}

// Products of n by n limbs, as the trees take them, and of n by 32n, as a
// binomial's last merges take them, by schoolbook columns (a) and by the
// transform (b): both shapes' ratios taken together.
int32_t tune_schoolbook_limbs(const run_engine& engine, plan_thresholds thresholds) {
  const std::vector<int32_t> lengths = {32, 48, 64, 80, 96, 112, 128, 160, 192, 256, 384, 512};
  std::vector<double> ratios;
  for (const int32_t n : lengths) {
    double ratio = 1;
    for (const int32_t longer : {n, 32 * n}) {
      const std::vector<uint32_t> a = random_limbs(n);
      const std::vector<uint32_t> b = random_limbs(longer);
      std::vector<uint32_t> product(n + longer);
      constexpr auto FIELD = &plan_thresholds::schoolbook_limbs;
      const auto [schoolbook, transform] =
          fastest_of_each(product_with(engine, thresholds, FIELD, SCHOOLBOOK_MOST_LIMBS, a, b, product),
                          product_with(engine, thresholds, FIELD, 1, a, b, product));
      ratio *= schoolbook / transform;
      print_ratio(engine.name, "schoolbook_limbs", std::to_string(n) + " by " + std::to_string(longer),
                  schoolbook / transform);
    }
    ratios.push_back(ratio);
  }
  const size_t from = first_of_b(ratios);
  return from < lengths.size() ? lengths[from] : SCHOOLBOOK_MOST_LIMBS;
}

// Products of `count` coefficients by two primes (a) and by three (b): of
// two operands of about equal length up to the longest shorter operand two
// primes take, NTT_MAX_TERMS, and of that and a longer one beyond; two
// primes up to the count before the one three take over from.
int32_t tune_two_prime_coefficients(const run_engine& engine, plan_thresholds thresholds) {
  const std::vector<int32_t> counts = {1024, 2048, 4096, 8192, 12288, 16384, 19677, 24576, 32768, 49152, NTT_LARGEST};
  std::vector<double> ratios;
  for (const int32_t count : counts) {
    const int32_t na = std::min((count + 1) / 2, NTT_MAX_TERMS);
    const int32_t nb = count + 1 - na;
    const std::vector<uint32_t> a = random_limbs(na);
    const std::vector<uint32_t> b = random_limbs(nb);
    std::vector<uint32_t> product(na + nb);
    constexpr auto FIELD = &plan_thresholds::two_prime_coefficients;
    const auto [two, three] = fastest_of_each(product_with(engine, thresholds, FIELD, NTT_LARGEST, a, b, product),
                                              product_with(engine, thresholds, FIELD, 0, a, b, product));
    ratios.push_back(two / three);
    print_ratio(engine.name, "two_prime_coefficients", std::to_string(count) + " coefficients", ratios.back());
  }
  const size_t three_from = first_of_b(ratios);
  if (three_from == counts.size()) return NTT_LARGEST;
  return three_from == 0 ? 0 : counts[three_from - 1];
}

// Stores of k * f limbs times factors of f as one product and by the store
// pass, for a few factors f and k up to the longest short store, where the
// one product takes two primes: the percentage of the pass's counted cost
// up to which the runs take least time in all when the products at most so
// costly are taken whole.
int32_t tune_whole_store_cost_percent(const run_engine& engine, plan_thresholds thresholds) {
  struct shape {
    double cost_ratio;  // the whole product's counted cost over the pass's
    double whole, pass;
  };
  std::vector<shape> shapes;
  for (const int32_t f : {300, 1000, 3000, 6000, 10'000}) {
    const std::vector<uint32_t> factor = random_limbs(f);
    std::vector<uint64_t> wide(wide_count_for(f));
    wide_limbs_of(factor.data(), f, static_cast<int32_t>(wide.size()), wide.data());
    while (wide.back() == 0) wide.pop_back();
    const auto factor_wide = static_cast<int32_t>(wide.size());
    for (const double k : {0.5, 0.8, 1.0, 1.3, 1.7, 2.0, 3.0, 5.0, 7.0}) {
      const int32_t digits = static_cast<int32_t>(k * f) * NTT_LIMB_DIGITS;
      const number_size store_size = size_of_digits(digits);
      const product_plan whole_plan =
          plan_product(store_size, size_of_limbs(narrow_count_for(factor_wide)), thresholds);
      if (whole_plan.method != product_method::two_primes) continue;
      std::vector<int32_t> store(digits);
      for (int32_t& digit : store) digit = static_cast<int32_t>(random_numbers() % 10);
      store.back() = 9;
      const auto pass_with = [&](int32_t percent) -> timed_run {
        return [&, percent] {
          plan_thresholds trial = thresholds;
          trial.whole_store_cost_percent = percent;
          const transform_engine by = {engine.transform.kernel, trial};
          std::copy(store.begin(), store.end(), digit_store);
          std::vector<uint64_t> scratch = wide;
          int32_t top = 0;
          const double seconds =
              seconds_of([&] { top = multiply_store_by(by, scratch.data(), factor_wide, digits - 1); });
          clear_through(top);
          return seconds;
        };
      };
      const auto [whole, pass] = fastest_of_each(pass_with(1000), pass_with(0));
      const double cost_ratio =
          static_cast<double>(product_cost(whole_plan)) /
          static_cast<double>(NTT_PRIME_COUNT * long_chunking_for(store_size.wide, factor_wide).cost);
      shapes.push_back({cost_ratio, whole, pass});
      char size[96];
      std::snprintf(size, sizeof size, "%d-limb factor, store of %.1f times it, counted cost ratio %.2f", f, k,
                    cost_ratio);
      print_ratio(engine.name, "whole_store_cost_percent", size, whole / pass);
    }
  }
  int32_t best = 100;
  double best_log_time = 1e30;
  for (int32_t percent = 50; percent <= 200; percent += 5) {
    double log_time = 0;
    for (const shape& s : shapes) log_time += std::log(100 * s.cost_ratio <= percent ? s.whole : s.pass);
    if (log_time < best_log_time - 1e-9) best_log_time = log_time, best = percent;
  }
  return best;
}

// A first stride of the most multipliers that k sweeps take, by the sweeps
// (a) and as its factorial from its factors (b).
int32_t tune_fewest_sweeps(const run_engine& engine, plan_thresholds thresholds) {
  constexpr int32_t MOST_SWEEPS = 6;
  std::vector<double> ratios;
  for (int32_t k = 1; k <= MOST_SWEEPS; ++k) {
    int32_t last = 1;
    while (last < BLOCK_MAX_MULTIPLIERS && sweeps_for(engine.sweep, 1, last + 1, k) <= k) ++last;
    const auto stride_with = [&](int32_t fewest) -> timed_run {
      return [&, fewest] {
        plan_thresholds trial = thresholds;
        trial.fewest_sweeps_for_transform = fewest;
        const run_engine by = {engine.name, engine.sweep, {engine.transform.kernel, trial}};
        reset_to_one();
        int32_t top = 0;
        const double seconds = seconds_of([&] { top = multiply_first_stride(by, last); });
        clear_through(top);
        return seconds;
      };
    };
    const auto [by_sweeps, from_factors] = fastest_of_each(stride_with(MOST_SWEEPS + 1), stride_with(1));
    ratios.push_back(by_sweeps / from_factors);
    print_ratio(engine.name, "fewest_sweeps_for_transform",
                std::to_string(k) + " sweeps (1 to " + std::to_string(last) + ")", ratios.back());
  }
  // The sweeps while they take fewer than the threshold.
  return static_cast<int32_t>(first_of_b(ratios)) + 1;
}

// The table's name in the source: the short name in capitals.
std::string table_name(std::string_view short_name) {
  std::string name;
  for (const char c : short_name) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name + "_THRESHOLDS";
}

}  // namespace

int main(int argc, char** argv) {
  if (!reserve_held_memory()) {
    std::perror("tune: cannot reserve the program's memory");
    return 1;
  }
  const std::vector<std::string_view> wanted(argv + 1, argv + argc);
  std::vector<std::string> tables;
  for (const engine_row& row : ENGINE_REGISTRY) {
    const run_engine* engine = row.engine();
    if (engine == nullptr || (!wanted.empty() && std::ranges::find(wanted, row.short_name) == wanted.end())) continue;
    prepare_store_for(int64_t{SHORT_STORE_MOST_SPAN} * SHORT_STORE_FACTOR_LIMBS * NTT_LIMB_DIGITS);
    plan_thresholds thresholds = engine->transform.thresholds;
    thresholds.smallest_kernel_log = tune_smallest_kernel_log(*engine, thresholds);
    thresholds.schoolbook_limbs = tune_schoolbook_limbs(*engine, thresholds);
    thresholds.two_prime_coefficients = tune_two_prime_coefficients(*engine, thresholds);
    thresholds.whole_store_cost_percent = tune_whole_store_cost_percent(*engine, thresholds);
    thresholds.fewest_sweeps_for_transform = tune_fewest_sweeps(*engine, thresholds);
    char table[512];
    std::snprintf(table, sizeof table,
                  "inline constexpr plan_thresholds %s = {\n"
                  "    .schoolbook_limbs = %d,\n"
                  "    .two_prime_coefficients = %d,\n"
                  "    .whole_store_cost_percent = %d,\n"
                  "    .fewest_sweeps_for_transform = %d,\n"
                  "    .smallest_kernel_log = %d,\n"
                  "};\n",
                  table_name(row.short_name).c_str(), thresholds.schoolbook_limbs, thresholds.two_prime_coefficients,
                  thresholds.whole_store_cost_percent, thresholds.fewest_sweeps_for_transform,
                  thresholds.smallest_kernel_log);
    tables.emplace_back(table);
  }
  std::printf("\n");
  for (const std::string& table : tables) std::printf("%s\n", table.c_str());
  return 0;
}
