#include "transform/ntt.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "kernel/modular_arithmetic.h"
#include "kernel/transform_kernel.h"
#include "transform/transform_plan.h"

namespace {

static_assert(std::ranges::all_of(NTT_PRIMES, [](uint32_t p) { return p < (uint32_t{1} << 30); }),
              "4p fits in 32 bits");
static_assert(std::ranges::all_of(NTT_PRIMES, [](uint32_t p) { return ((p - 1) & (NTT_LARGEST - 1)) == 0; }),
              "each prime has roots of unity of order NTT_LARGEST");
static_assert(std::ranges::all_of(NTT_PRIMES, [](uint32_t p) { return NTT_LIMB_BASE < p; }),
              "a limb is its own residue");

// Whether g generates the multiplicative group modulo p, whose order p - 1
// has the prime factors given.
constexpr bool generates(uint64_t g, uint64_t p, const uint64_t (&factors)[3]) {
  return std::ranges::all_of(factors, [&](uint64_t q) { return power_modulo(g, (p - 1) / q, p) != 1; });
}
static_assert(generates(NTT_GENERATORS[0], NTT_PRIMES[0], {2, 5, 47}), "p - 1 = 2^22 * 5 * 47");
static_assert(generates(NTT_GENERATORS[1], NTT_PRIMES[1], {2, 7, 17}), "p - 1 = 2^23 * 7 * 17");
static_assert(generates(NTT_GENERATORS[2], NTT_PRIMES[2], {2, 3, 5}), "p - 1 = 2^22 * 3^2 * 5^2");

// -p^-1 modulo 2^32, by Newton's iteration (each step doubles the correct bits).
constexpr uint32_t negated_inverse(uint32_t p) {
  uint32_t inverse = p;  // correct to 3 bits, as p is odd
  for (int step = 0; step < 4; ++step) inverse *= 2 - p * inverse;
  return 0 - inverse;
}

constexpr prime_constants constants_of(uint32_t p) { return {p, negated_inverse(p)}; }

constexpr prime_constants PRIMES[NTT_PRIME_COUNT] = {constants_of(NTT_PRIMES[0]), constants_of(NTT_PRIMES[1]),
                                                     constants_of(NTT_PRIMES[2])};
static_assert(std::ranges::all_of(PRIMES,
                                  [](const prime_constants& c) { return c.p * (0 - c.montgomery_factor) == 1; }));

// Both root tables of one prime.
struct root_tables {
  root_table forward;
  root_table inverse;
};

// The levels len = 1, 2, 4, ... below NTT_LARGEST of both tables for the
// prime p with generator g: the powers of the root w of order 2 * len, each
// beside its Shoup quotient, and those of w^-1. As w^len = -1,
// w^-j = -w^(len - j), and floor((p - u) * 2^32 / p) =
// 2^32 - 1 - floor(u * 2^32 / p) for 0 < u < p (u * 2^32 / p is never a
// whole number), so the inverse levels need no products of their own.
constexpr root_tables make_root_tables(uint32_t p, uint32_t g) {
  root_tables tables{};
  root_table& forward = tables.forward;
  root_table& inverse = tables.inverse;
  for (int32_t len = 1; len < NTT_LARGEST; len *= 2) {
    const uint64_t w = power_modulo(g, (p - 1) / (2 * uint64_t{1} * len), p);
    uint64_t power = 1;
    for (int32_t j = 0; j < len; ++j) {
      forward.root[len + j] = static_cast<uint32_t>(power);
      forward.quotient[len + j] = static_cast<uint32_t>((power << 32) / p);
      power = power * w % p;
    }
    inverse.root[len] = 1;
    inverse.quotient[len] = forward.quotient[len];
    for (int32_t j = 1; j < len; ++j) {
      inverse.root[len + j] = p - forward.root[2 * len - j];
      inverse.quotient[len + j] = UINT32_MAX - forward.quotient[2 * len - j];
    }
  }
  return tables;
}

// Computed while compiling, so they sit in the program's read-only data: a
// run maps only the pages of the levels its transforms read, from the
// program's file, instead of filling fresh memory with them at its first
// transform (doc/performance-history.md, Start-up and first use).
// Each prime's tables are a constant expression of their own, so that each
// stays within the compilers' limit on the steps of one.
constexpr root_tables ROOTS_OF_P0 = make_root_tables(NTT_PRIMES[0], NTT_GENERATORS[0]);
constexpr root_tables ROOTS_OF_P1 = make_root_tables(NTT_PRIMES[1], NTT_GENERATORS[1]);
constexpr root_tables ROOTS_OF_P2 = make_root_tables(NTT_PRIMES[2], NTT_GENERATORS[2]);
constexpr const root_tables* ROOTS[NTT_PRIME_COUNT] = {&ROOTS_OF_P0, &ROOTS_OF_P1, &ROOTS_OF_P2};

// Whether the top level of a prime's tables holds a root of order exactly
// NTT_LARGEST (its power NTT_LARGEST / 2 is -1) beside its inverse.
constexpr bool top_level_is_right(int prime) {
  constexpr int32_t top_level = NTT_LARGEST / 2;
  const uint64_t p = NTT_PRIMES[prime];
  const uint64_t w = ROOTS[prime]->forward.root[top_level + 1];
  return power_modulo(w, top_level, p) == p - 1 && ROOTS[prime]->inverse.root[top_level + 1] * w % p == 1;
}
static_assert(top_level_is_right(0) && top_level_is_right(1) && top_level_is_right(2));

// The scales of scale_for_inverse, 2^32 / 2^log modulo each prime, beside
// their Shoup quotients: a transform's size is at most 2^30 points
// (transform_plan.h).
constexpr int32_t MOST_SCALED_LOG = 30;
using inverse_scale_table = std::array<std::array<shoup_twiddle, MOST_SCALED_LOG + 1>, NTT_PRIME_COUNT>;
constexpr inverse_scale_table make_inverse_scales() {
  inverse_scale_table scales{};
  for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
    const uint64_t p = NTT_PRIMES[prime];
    for (int32_t log = 0; log <= MOST_SCALED_LOG; ++log) {
      const uint64_t inverse_size = power_modulo(power_modulo(2, static_cast<uint64_t>(log), p), p - 2, p);
      const uint64_t scale = (uint64_t{1} << 32) % p * inverse_size % p;
      scales[prime][log] = {static_cast<uint32_t>(scale), static_cast<uint32_t>((scale << 32) / p)};
    }
  }
  return scales;
}
constexpr inverse_scale_table INVERSE_SCALES = make_inverse_scales();

}  // namespace

void forward_transform(const transform_engine& engine, uint32_t* a, int32_t log, int prime) {
  assert(log >= 1 && log <= NTT_LARGEST_LOG);
  loops_for(engine, log).forward(a, log, ROOTS[prime]->forward, PRIMES[prime].p);
}

void inverse_transform_of_product(const transform_engine& engine, uint32_t* a, const uint32_t* factor, int32_t log,
                                  int prime) {
  assert(log >= 1 && log <= NTT_LARGEST_LOG);
  loops_for(engine, log).inverse_of_product(a, factor, log, ROOTS[prime]->inverse, PRIMES[prime]);
}

void prepare_factor(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime) {
  scale_for_inverse(engine, b, count, log, prime);
  forward_transform(engine, b, log, prime);
}

void scale_for_inverse(const transform_engine& engine, uint32_t* b, int32_t count, int32_t log, int prime) {
  // The transform is linear: scaling its input scales its spectrum, and
  // scaling the input's limbs costs nothing for the padding.
  assert(log >= 1 && log <= MOST_SCALED_LOG);
  engine.kernel.scale(b, count, INVERSE_SCALES[prime][log], NTT_PRIMES[prime]);
}

const root_table& forward_roots(int prime) { return ROOTS[prime]->forward; }
const root_table& inverse_roots(int prime) { return ROOTS[prime]->inverse; }
