#include "transform/transform_plan.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "transform/long_ntt.h"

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

long_chunking long_chunking_for(int32_t store, int32_t factor) {
  assert(factor >= 1 && factor < LONG_LARGEST);
  long_chunking best = {0, 0, INT64_MAX};
  for (int32_t log = transform_log_for(factor + 1); log <= LONG_LARGEST_LOG; ++log) {
    const int32_t chunk = (int32_t{1} << log) - factor + 1;
    const int64_t chunks = (store + chunk - 1) / chunk;
    const int64_t cost = (1 + 2 * chunks) * (int64_t{1} << log) * log;
    if (cost < best.cost) best = {log, chunk, cost};
    if (chunks == 1) break;  // a longer transform costs more and takes no fewer chunks
  }
  return best;
}
