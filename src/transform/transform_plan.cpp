#include "transform/transform_plan.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "transform/long_ntt.h"
#include "transform/transform_scratch.h"

int32_t transform_log_for(int32_t points) {
  assert(points >= 1 && points <= int32_t{1} << 30);
  int32_t log = 0;
  while ((int32_t{1} << log) < points) ++log;
  return log;
}

namespace {

// The plan for `count` coefficients; where it is split, its lowest
// coefficients come from a product of lowest_count(lowest) coefficients.
template <typename lowest_product_count>
convolution_plan plan_for(int32_t count, lowest_product_count lowest_count) {
  const int32_t log = std::max(1, transform_log_for(count));
  const int32_t n = int32_t{1} << (log - 1);  // below count, unless count <= 2
  const int32_t lowest = count - n;
  if (count <= 2 || lowest > n / 4) return {log, n, false, 0, 0, 2 * n};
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
  if (!plan.split) return 3 * (int64_t{1} << plan.log) * plan.log;
  return 3 * (int64_t{plan.n} * (plan.log - 1) + (int64_t{1} << plan.lowest_log) * plan.lowest_log);
}

namespace {

// The most coefficients that a chunk's product in 2^log points may pass
// them by: its lowest ones take at most half as many points more as the
// transform, as a product just over a power of two does, and fit a row of
// the long scratch above it; and the chunk stays within the transform.
int32_t most_lowest_for(int32_t log, int32_t factor) {
  const int32_t points = int32_t{1} << log;
  const int32_t room = std::min(points / 2, LONG_SCRATCH_ENTRIES - points);
  if (room < 2) return 0;
  return std::min((int32_t{1} << (transform_log_for(room + 1) - 1)) / 2, factor - 1);
}

// The pass in chunks of 2^log points, each passing them by the fewest
// coefficients that `chunks` chunks allow; at most most_lowest_for.
long_chunking chunks_past_the_transform(int32_t store, int32_t factor, int32_t log, int64_t chunks) {
  const int32_t within = (int32_t{1} << log) - factor + 1;
  const auto chunk = static_cast<int32_t>((store + chunks - 1) / chunks);
  const int32_t lowest = chunk - within;
  const int32_t lowest_log = std::max(1, transform_log_for(2 * lowest - 1));
  const int64_t points_times_levels = (int64_t{1} << log) * log + (int64_t{1} << lowest_log) * lowest_log;
  return {log, chunk, lowest, lowest_log, (1 + 2 * chunks) * points_times_levels};
}

}  // namespace

long_chunking long_chunking_for(int32_t store, int32_t factor) {
  assert(factor >= 1 && factor < LONG_LARGEST);
  long_chunking best = {0, 0, 0, 0, INT64_MAX};
  for (int32_t log = transform_log_for(factor + 1); log <= LONG_LARGEST_LOG; ++log) {
    const int32_t chunk = (int32_t{1} << log) - factor + 1;
    const int64_t chunks = (store + chunk - 1) / chunk;
    const int64_t cost = (1 + 2 * chunks) * (int64_t{1} << log) * log;
    if (cost < best.cost) best = {log, chunk, 0, 0, cost};
    const int32_t longest = chunk + most_lowest_for(log, factor);
    const int64_t fewer = (store + longest - 1) / longest;
    if (fewer < chunks) {
      const long_chunking past = chunks_past_the_transform(store, factor, log, fewer);
      if (past.cost < best.cost) best = past;
    }
    if (chunks == 1) break;  // a longer transform costs more and takes no fewer chunks
  }
  return best;
}
