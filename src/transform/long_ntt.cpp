#include "transform/long_ntt.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "kernel/modular_arithmetic.h"
#include "kernel/transform_kernel.h"
#include "platform/reserved_memory.h"
#include "transform/transform_plan.h"

namespace {

constexpr int32_t ROW_LOG = LONG_ROW_LOG;
constexpr int32_t ROW_POINTS = int32_t{1} << ROW_LOG;
static_assert(ROW_LOG <= NTT_LARGEST_LOG, "the rows are transforms of ntt.h's sizes");
constexpr int32_t MOST_ROWS_LOG = LONG_LARGEST_LOG - ROW_LOG;
static_assert(MOST_ROWS_LOG >= 1 && MOST_ROWS_LOG <= NTT_LARGEST_LOG, "the columns are transforms of ntt.h's sizes");
static_assert(((NTT_PRIMES[0] - 1) & (LONG_LARGEST - 1)) == 0 && ((NTT_PRIMES[1] - 1) & (LONG_LARGEST - 1)) == 0 &&
                  ((NTT_PRIMES[2] - 1) & (LONG_LARGEST - 1)) == 0,
              "each prime has roots of unity of order LONG_LARGEST");

// A strip is STRIP_WIDTH values of each of the R rows, at most 64 KB, so
// that a strip's column transforms run in the second-level cache: the
// narrower the strip, the fewer twiddles of step 2 a size needs (below),
// and a size's twiddles are fresh memory the first time a run takes it.
constexpr int32_t STRIP_WIDTH = 256;
static_assert(STRIP_WIDTH % COLUMN_WIDTH_MULTIPLE == 0, "a strip fits the kernels");
static_assert(ROW_POINTS % STRIP_WIDTH == 0, "a row has whole strips");
constexpr int32_t STRIPS = ROW_POINTS / STRIP_WIDTH;
alignas(64) uint32_t strip[STRIP_WIDTH << MOST_ROWS_LOG];

// The twiddles of step 2 for one size, prime and direction: for the strip
// of places [s * STRIP_WIDTH, (s + 1) * STRIP_WIDTH), value
// (q, s * STRIP_WIDTH + j) is multiplied by row_twiddles[s * R + q] =
// w^(k1 * s * STRIP_WIDTH) and by roots[q * STRIP_WIDTH + j] = w^(k1 * j)
// (w^-1 for the inverse): 2 * STRIP_WIDTH * R of them in all.
struct twiddle_set {
  bool built;
  uint32_t roots[STRIP_WIDTH << MOST_ROWS_LOG];
  uint32_t quotients[STRIP_WIDTH << MOST_ROWS_LOG];
  shoup_twiddle row_twiddles[STRIPS << MOST_ROWS_LOG];
};
constexpr int32_t LONG_SIZES = LONG_LARGEST_LOG - ROW_LOG;
twiddle_set (*twiddle_sets)[2][LONG_SIZES] = nullptr;
[[maybe_unused]] const bool TWIDDLE_SETS_HELD =
    hold_for_life(twiddle_sets, sizeof(twiddle_set[NTT_PRIME_COUNT][2][LONG_SIZES]), alignof(twiddle_set));

uint32_t bit_reversed(uint32_t k, int32_t log) {
  uint32_t reversed = 0;
  for (int32_t bit = 0; bit < log; ++bit) reversed |= ((k >> bit) & 1) << (log - 1 - bit);
  return reversed;
}

// w beside its Shoup quotient floor(w * 2^32 / p), which double precision
// gives within one (the quotient is below 2^32, the relative error near
// 2^-52) and the remainder puts right: a division costs more than the rest
// of a table's entry.
shoup_twiddle shoup_twiddle_of(uint64_t w, uint64_t p) {
  auto quotient = static_cast<uint64_t>(static_cast<double>(w) * (4'294'967'296.0 / static_cast<double>(p)));
  auto remainder = static_cast<int64_t>((w << 32) - quotient * p);
  if (remainder < 0) --quotient;
  if (remainder >= static_cast<int64_t>(p)) ++quotient;
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(quotient)};
}

// The powers step^k, k < count, each beside its Shoup quotient, into
// values[k] and quotients[k]: in four chains of products by step^4, which
// do not wait on one another. Returns step^count.
// Requires: count a multiple of 4.
uint32_t shoup_powers(shoup_twiddle step, uint32_t p, int32_t count, uint32_t* values, uint32_t* quotients) {
  constexpr int32_t CHAINS = 4;
  uint32_t chain[CHAINS] = {1};
  for (int32_t c = 1; c < CHAINS; ++c) chain[c] = shoup_multiply(chain[c - 1], step.value, step.quotient, p);
  const shoup_twiddle step_of_chains =
      shoup_twiddle_of(shoup_multiply(chain[CHAINS - 1], step.value, step.quotient, p), p);
  for (int32_t k = 0; k < count; k += CHAINS) {
    for (int32_t c = 0; c < CHAINS; ++c) {
      const shoup_twiddle t = shoup_twiddle_of(chain[c], p);
      values[k + c] = t.value;
      quotients[k + c] = t.quotient;
      chain[c] = shoup_multiply(chain[c], step_of_chains.value, step_of_chains.quotient, p);
    }
  }
  return chain[0];
}

void build_twiddles(twiddle_set& set, int32_t log, int prime, bool inverse) {
  const uint32_t p = NTT_PRIMES[prime];
  // The root of order 2^log, g^e for e = (p - 1) / 2^log, or its inverse,
  // g^(p - 1 - e).
  const uint64_t exponent = (p - 1) >> log;
  const shoup_twiddle w =
      shoup_twiddle_of(power_modulo(NTT_GENERATORS[prime], inverse ? p - 1 - exponent : exponent, p), p);
  const int32_t rows_log = log - ROW_LOG;
  const int32_t rows = int32_t{1} << rows_log;
  const int32_t width = STRIP_WIDTH;
  // w^k for every k < rows.
  uint32_t powers[int32_t{1} << MOST_ROWS_LOG];
  powers[0] = 1;
  for (int32_t k = 1; k < rows; ++k) powers[k] = shoup_multiply(powers[k - 1], w.value, w.quotient, p);
  for (int32_t q = 0; q < rows; ++q) {
    const shoup_twiddle step = shoup_twiddle_of(powers[bit_reversed(q, rows_log)], p);
    // After the row's twiddles, step^width: the ratio of one strip's row
    // twiddle to the one before.
    const shoup_twiddle ratio = shoup_twiddle_of(
        shoup_powers(step, p, width, set.roots + std::ptrdiff_t{q} * width, set.quotients + std::ptrdiff_t{q} * width),
        p);
    uint32_t row_twiddle = 1;
    for (int32_t s = 0; s < STRIPS; ++s) {
      set.row_twiddles[s * rows + q] = shoup_twiddle_of(row_twiddle, p);
      row_twiddle = shoup_multiply(row_twiddle, ratio.value, ratio.quotient, p);
    }
  }
  set.built = true;
}

const twiddle_set& twiddles_for(int32_t log, int prime, bool inverse) {
  twiddle_set& set = twiddle_sets[prime][inverse ? 1 : 0][log - ROW_LOG - 1];
  if (!set.built) build_twiddles(set, log, prime, inverse);
  return set;
}

// The twiddles of strip s, of `rows` rows.
strip_twiddles strip_twiddles_of(const twiddle_set& set, int32_t s, int32_t rows) {
  return {set.row_twiddles + static_cast<std::ptrdiff_t>(s) * rows, set.roots, set.quotients};
}

}  // namespace

void long_forward_transform(const transform_engine& engine, uint32_t* a, int32_t log, int prime) {
  assert(log >= 1 && log <= LONG_LARGEST_LOG);
  if (log <= ROW_LOG) {
    forward_transform(engine, a, log, prime);
    return;
  }
  const int32_t rows_log = log - ROW_LOG;
  const int32_t rows = int32_t{1} << rows_log;
  const int32_t width = STRIP_WIDTH;
  const twiddle_set& twiddles = twiddles_for(log, prime, false);
  // Each strip is read from its place in the rows by the columns' first
  // level and written back by the twiddles: no copy of its own.
  for (int32_t s = 0; s < STRIPS; ++s) {
    uint32_t* place = a + static_cast<std::ptrdiff_t>(s) * width;
    engine.kernel.forward_columns({place, ROW_POINTS}, strip, {place, ROW_POINTS}, rows_log, width,
                                  forward_roots(prime), strip_twiddles_of(twiddles, s, rows), NTT_PRIMES[prime]);
  }
  for (int32_t q = 0; q < rows; ++q)
    forward_transform(engine, a + static_cast<std::ptrdiff_t>(q) * ROW_POINTS, ROW_LOG, prime);
}

void long_prepare_factor(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime) {
  if (log <= ROW_LOG) {
    prepare_factor(engine, b, count, log, prime);
    return;
  }
  scale_for_inverse(engine, b, count, log, prime);
  long_forward_transform(engine, b, log, prime);
}

void long_inverse_transform_of_product(const transform_engine& engine, uint32_t* a, const uint32_t* factor, int32_t log,
                                       int prime) {
  assert(log >= 1 && log <= LONG_LARGEST_LOG);
  if (log <= ROW_LOG) {
    inverse_transform_of_product(engine, a, factor, log, prime);
    return;
  }
  const int32_t rows_log = log - ROW_LOG;
  const int32_t rows = int32_t{1} << rows_log;
  const int32_t width = STRIP_WIDTH;
  for (int32_t q = 0; q < rows; ++q) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(q) * ROW_POINTS;
    inverse_transform_of_product(engine, a + row, factor + row, ROW_LOG, prime);
  }
  const twiddle_set& twiddles = twiddles_for(log, prime, true);
  for (int32_t s = 0; s < STRIPS; ++s) {
    uint32_t* place = a + static_cast<std::ptrdiff_t>(s) * width;
    engine.kernel.inverse_columns({place, ROW_POINTS}, strip, {place, ROW_POINTS}, rows_log, width,
                                  inverse_roots(prime), strip_twiddles_of(twiddles, s, rows), NTT_PRIMES[prime]);
  }
}

void unfold_lowest_coefficients(uint32_t* x, int32_t n, int32_t lowest, int prime) {
  assert(lowest >= 0 && lowest <= n);
  for (int32_t k = 0; k < lowest; ++k) {
    const uint32_t low = x[n + k];
    x[n + k] = subtract_mod(x[k], low, NTT_PRIMES[prime]);
    x[k] = low;
  }
}
