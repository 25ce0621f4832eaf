#include "transform/transform_plan.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "transform/transform_scratch.h"

int32_t transform_log_for(int32_t points) {
  assert(points >= 1 && points <= int32_t{1} << 30);
  int32_t log = 0;
  while ((int32_t{1} << log) < points) ++log;
  return log;
}

const transform_kernel& loops_for(const transform_engine& engine, int32_t log) {
  return log >= engine.thresholds.smallest_kernel_log ? engine.kernel : PORTABLE_KERNEL;
}

namespace {

// A transform's cost as the plans count it: its points times its levels.
int64_t points_times_levels(int32_t log) { return (int64_t{1} << log) * log; }

// The most coefficients that a product in 2^log points may pass them by:
// its lowest ones take at most half as many points more as the transform,
// as a product just over a power of two does, and fit a row of the long
// scratch above it.
int32_t most_lowest_for(int32_t log) {
  const int32_t points = int32_t{1} << log;
  const int32_t room = std::min(points / 2, LONG_SCRATCH_ENTRIES - points);
  return room >= 2 ? (int32_t{1} << (transform_log_for(room + 1) - 1)) / 2 : 0;
}

// The plan for `count` coefficients; where it is split, its lowest
// coefficients come from a product of lowest_count(lowest) coefficients.
template <typename lowest_product_count>
convolution_plan plan_for(int32_t count, lowest_product_count lowest_count) {
  const int32_t log = std::max(1, transform_log_for(count));
  const int32_t n = int32_t{1} << (log - 1);  // below count, unless count <= 2
  const int32_t lowest = count - n;
  if (count <= 2 || lowest > most_lowest_for(log - 1)) return {log, n, false, 0, 0, 2 * n};
  const int32_t lowest_log = std::max(1, transform_log_for(lowest_count(lowest)));  // at most n / 2 points
  return {log, n, true, lowest, lowest_log, n + (int32_t{1} << lowest_log)};
}

}  // namespace

convolution_plan plan_convolution(int32_t a_limbs, int32_t b_limbs) {
  assert(a_limbs >= 1 && b_limbs >= 1);
  return plan_for(a_limbs + b_limbs - 1, [a_limbs, b_limbs](int32_t lowest) {
    return std::min(a_limbs, lowest) + std::min(b_limbs, lowest) - 1;
  });
}

convolution_plan plan_product_of(int32_t count) {
  assert(count >= 1);
  return plan_for(count, [](int32_t lowest) { return 2 * lowest - 1; });
}

int64_t convolution_cost(const convolution_plan& plan) {
  if (!plan.split) return 3 * points_times_levels(plan.log);
  return 3 * (points_times_levels(plan.log - 1) + points_times_levels(plan.lowest_log));
}

int64_t product_cost(const product_plan& plan) {
  switch (plan.method) {
    case product_method::schoolbook:
      return 0;
    case product_method::two_primes:
      return SHORT_PRIME_COUNT * convolution_cost(plan.convolution);
    case product_method::three_primes:
      return NTT_PRIME_COUNT * convolution_cost(plan.convolution);
  }
  return 0;
}

product_plan plan_product(number_size a, number_size b, const plan_thresholds& thresholds, int32_t schoolbook_room) {
  assert(a.narrow >= 1 && b.narrow >= 1);
  const int32_t shorter = std::min(a.narrow, b.narrow);
  if (shorter < thresholds.schoolbook_limbs && int64_t{a.narrow} + b.narrow <= schoolbook_room)
    return {product_method::schoolbook, {}};
  if (shorter <= NTT_MAX_TERMS && a.narrow + b.narrow - 1 <= thresholds.two_prime_coefficients)
    return {product_method::two_primes, plan_convolution(a.narrow, b.narrow)};
  assert(a.wide + b.wide - 1 <= LONG_LARGEST);
  return {product_method::three_primes, plan_convolution(a.wide, b.wide)};
}

namespace {

// The three transforms of the coefficients past a transform.
int64_t cost_past(const coefficients_past& past) {
  return past.lowest > 0 ? 3 * points_times_levels(past.lowest_log) : 0;
}

// The pass in chunks of 2^log points, each passing them by the fewest
// coefficients that `chunks` chunks allow.
// Requires: those chunks' products pass the transform, by at most
// most_lowest_for(log), and no chunk is longer than the transform.
long_chunking chunks_past_the_transform(int32_t store, int32_t factor, int32_t log, int64_t chunks) {
  const auto chunk = static_cast<int32_t>((store + chunks - 1) / chunks);
  const coefficients_past past = coefficients_past_transform(chunk + factor - 1, log);
  assert(past.lowest > 0 && chunk <= int32_t{1} << log);
  return {log, chunk, past, (1 + 2 * chunks) * (points_times_levels(log) + points_times_levels(past.lowest_log))};
}

}  // namespace

coefficients_past coefficients_past_transform(int32_t count, int32_t log) {
  assert(log >= 1 && log <= LONG_LARGEST_LOG);
  const int32_t lowest = std::max(0, count - (int32_t{1} << log));
  if (lowest == 0) return {0, 0};
  if (lowest > most_lowest_for(log)) return {-1, 0};
  return {lowest, std::max(1, transform_log_for(2 * lowest - 1))};
}

long_chunking long_chunking_for(int32_t store, int32_t factor) {
  assert(factor >= 1 && factor < LONG_LARGEST);
  long_chunking best = {0, 0, {0, 0}, INT64_MAX};
  for (int32_t log = transform_log_for(factor + 1); log <= LONG_LARGEST_LOG; ++log) {
    const int32_t chunk = (int32_t{1} << log) - factor + 1;
    const int64_t chunks = (store + chunk - 1) / chunk;
    const int64_t cost = (1 + 2 * chunks) * points_times_levels(log);
    if (cost < best.cost) best = {log, chunk, {0, 0}, cost};
    // A longer chunk would pass the transform itself.
    const int32_t longest = chunk + std::min(most_lowest_for(log), factor - 1);
    const int64_t fewer = (store + longest - 1) / longest;
    if (fewer < chunks) {
      const long_chunking past = chunks_past_the_transform(store, factor, log, fewer);
      if (past.cost < best.cost) best = past;
    }
    if (chunks == 1) break;  // a longer transform costs more and takes no fewer chunks
  }
  return best;
}

store_pass_plan plan_store_pass(number_size store, int32_t factor, const plan_thresholds& thresholds) {
  assert(store.narrow >= 1 && factor >= 1 && factor <= LONG_FACTOR_MAX_WIDE);
  const long_chunking chunking = long_chunking_for(store.wide, factor);
  const int32_t narrow = narrow_count_for(factor);
  if (narrow > SHORT_STORE_FACTOR_LIMBS || int64_t{store.narrow} + narrow - 1 > int64_t{SHORT_STORE_MOST_SPAN} * narrow)
    return {false, chunking};
  const product_plan whole = plan_product(store, size_of_limbs(narrow), thresholds);
  const bool cheaper =
      whole.method == product_method::schoolbook ||
      (whole.method == product_method::two_primes &&
       100 * product_cost(whole) <= int64_t{thresholds.whole_store_cost_percent} * NTT_PRIME_COUNT * chunking.cost);
  return {cheaper, chunking};
}

shared_spectrum_plan plan_shared_spectrum(int32_t store, int32_t coefficients) {
  assert(store >= 1 && coefficients >= store);
  if (coefficients <= NTT_LARGEST) return {0, {0, 0}, {0, 0}};
  // S * b as a product of its own and then the pass.
  const int64_t apart =
      convolution_cost(plan_product_of(coefficients)) + long_chunking_for(store, coefficients + 1).cost;
  for (int32_t log = LONG_ROW_LOG + 1; log < LONG_LARGEST_LOG; ++log) {
    const coefficients_past of_product = coefficients_past_transform(coefficients, log);
    const coefficients_past of_pass = coefficients_past_transform(store + coefficients, log + 1);
    // b, of coefficients - store + 1 wide limbs, enters S * b's transform
    // whole.
    if (of_product.lowest < 0 || of_pass.lowest < 0 || coefficients - store >= int32_t{1} << log) continue;
    // Two transforms of S * b's size and three of twice that, with those of
    // the coefficients past them.
    const int64_t shared =
        3 * points_times_levels(log + 1) + 2 * points_times_levels(log) + cost_past(of_product) + cost_past(of_pass);
    if (shared < apart) return {log, of_product, of_pass};
    break;  // a longer transform costs more
  }
  return {0, {0, 0}, {0, 0}};
}

int32_t most_first_stride_sweeps(const plan_thresholds& thresholds) {
  return thresholds.fewest_sweeps_for_transform - 1;
}
