#include "ntt.h"

#include <algorithm>
#include <cassert>

// The transforms are the radix-2 pair without reordering: the forward one
// decimates in frequency (natural order in, bit-reversed out), the inverse
// one in time (bit-reversed in, natural out), so a product needs no
// permutation. Every value stays reduced, in [0, p).
//
// Twiddle factors are multiplied by Shoup's method: for a fixed w < p and
// w' = floor(w * 2^32 / p), q = floor(x * w' / 2^32) is floor(x * w / p) or
// one less for any x < 2^32, so x * w - q * p lies in [0, 2p) and fits in 32
// bits (2p < 2^32), and one conditional subtraction reduces it. Products of
// two varying values use Montgomery's method with R = 2^32.

namespace {

static_assert(NTT_PRIMES[0] < NTT_PRIMES[1] && NTT_PRIMES[1] < (uint32_t{1} << 31), "2p fits in 32 bits");
static_assert(((NTT_PRIMES[0] - 1) & (NTT_LARGEST - 1)) == 0 && ((NTT_PRIMES[1] - 1) & (NTT_LARGEST - 1)) == 0,
              "each prime has roots of unity of order NTT_LARGEST");
static_assert(NTT_LIMB_BASE < NTT_PRIMES[0], "a limb is its own residue");

constexpr uint64_t power_mod(uint64_t base, uint64_t exponent, uint64_t modulus) {
  uint64_t result = 1;
  for (base %= modulus; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) result = result * base % modulus;
    base = base * base % modulus;
  }
  return result;
}

// Whether g generates the multiplicative group modulo p, whose order p - 1
// has the prime factors given.
constexpr bool generates(uint64_t g, uint64_t p, const uint64_t (&factors)[3]) {
  return std::ranges::all_of(factors, [&](uint64_t q) { return power_mod(g, (p - 1) / q, p) != 1; });
}
static_assert(generates(NTT_GENERATORS[0], NTT_PRIMES[0], {2, 3, 5}), "p - 1 = 2^27 * 3 * 5");
static_assert(generates(NTT_GENERATORS[1], NTT_PRIMES[1], {2, 3, 7}), "p - 1 = 2^25 * 3^2 * 7");

// -p^-1 modulo 2^32, by Newton's iteration (each step doubles the correct bits).
constexpr uint32_t negated_inverse(uint32_t p) {
  uint32_t inverse = p;  // correct to 3 bits, as p is odd
  for (int step = 0; step < 4; ++step) inverse *= 2 - p * inverse;
  return 0 - inverse;
}

struct prime_constants {
  uint32_t p;
  uint32_t montgomery_factor;  // -p^-1 mod 2^32
  uint32_t r_squared;          // 2^64 mod p
};

constexpr prime_constants constants_of(uint32_t p) {
  return {p, negated_inverse(p), static_cast<uint32_t>(power_mod(power_mod(2, 32, p), 2, p))};
}

constexpr prime_constants PRIMES[NTT_PRIME_COUNT] = {constants_of(NTT_PRIMES[0]), constants_of(NTT_PRIMES[1])};
static_assert(PRIMES[0].p * (0 - PRIMES[0].montgomery_factor) == 1 &&
              PRIMES[1].p * (0 - PRIMES[1].montgomery_factor) == 1);

// Requires: u, v < p. Returns (u + v) mod p.
inline uint32_t add_mod(uint32_t u, uint32_t v, uint32_t p) {
  const uint32_t sum = u + v - p;  // in (-p, p) as a signed value
  return sum + (p & (0 - (sum >> 31)));
}

// Requires: u, v < p. Returns (u - v) mod p.
inline uint32_t subtract_mod(uint32_t u, uint32_t v, uint32_t p) {
  const uint32_t difference = u - v;  // in (-p, p) as a signed value
  return difference + (p & (0 - (difference >> 31)));
}

// Requires: w < p, w_quotient = floor(w * 2^32 / p). Returns x * w mod p, for
// any 32-bit x.
inline uint32_t shoup_multiply(uint32_t x, uint32_t w, uint32_t w_quotient, uint32_t p) {
  const auto q = static_cast<uint32_t>((uint64_t{x} * w_quotient) >> 32);
  const uint32_t r = x * w - q * p - p;  // in [-p, p) as a signed value: x * w - q * p lies in [0, 2p)
  return r + (p & (0 - (r >> 31)));
}

// Requires: a, b < p. Returns a * b / 2^32 mod p. The sum t + m * p is below
// 2^62 + 2^63 and divisible by 2^32; the quotient is below 2p.
inline uint32_t montgomery_multiply(uint32_t a, uint32_t b, const prime_constants& c) {
  const uint64_t t = uint64_t{a} * b;
  const uint32_t m = static_cast<uint32_t>(t) * c.montgomery_factor;
  const uint32_t u = static_cast<uint32_t>((t + uint64_t{m} * c.p) >> 32) - c.p;  // in [-p, p) as a signed value
  return u + (c.p & (0 - (u >> 31)));
}

// Roots for each prime and direction: entry len + j, for len a power of two
// below NTT_LARGEST and j < len, is w^j for the root w of order 2 * len
// (its inverse for the inverse transform), beside its Shoup quotient.
struct root_table {
  uint32_t root[NTT_LARGEST];
  uint32_t quotient[NTT_LARGEST];
};
root_table forward_roots[NTT_PRIME_COUNT];
root_table inverse_roots[NTT_PRIME_COUNT];
int32_t prepared_log[NTT_PRIME_COUNT];  // the tables hold every len below 2^prepared_log

// floor(w * 2^32 / p) for w < p, without a division: the floating-point
// estimate is off by at most one (its relative error is near 2^-52 and the
// quotient is below 2^32), and the remainder puts it right.
uint32_t shoup_quotient(uint32_t w, uint32_t p) {
  const double scale = 4294967296.0 / p;
  auto q = static_cast<int64_t>(w * scale);
  const int64_t remainder = (static_cast<int64_t>(w) << 32) - q * p;
  if (remainder < 0) --q;
  if (remainder >= static_cast<int64_t>(p)) ++q;
  return static_cast<uint32_t>(q);
}

// The level of len of both tables: the powers of w, the root of order
// 2 * len, and of its inverse. As w^len = -1, w^-j = -w^(len - j), and
// floor((p - u) * 2^32 / p) = 2^32 - 1 - floor(u * 2^32 / p) for 0 < u < p
// (u * 2^32 / p is never a whole number), so the inverse level needs no
// products or divisions of its own.
void fill_level(int prime, int32_t len, uint32_t w) {
  const uint32_t p = PRIMES[prime].p;
  root_table& forward = forward_roots[prime];
  root_table& inverse = inverse_roots[prime];
  const uint32_t w_quotient = shoup_quotient(w, p);
  uint32_t power = 1;
  for (int32_t j = 0; j < len; ++j) {
    forward.root[len + j] = power;
    forward.quotient[len + j] = shoup_quotient(power, p);
    power = shoup_multiply(power, w, w_quotient, p);  // exact: modular products carry no rounding error
  }
  inverse.root[len] = 1;
  inverse.quotient[len] = forward.quotient[len];
  for (int32_t j = 1; j < len; ++j) {
    inverse.root[len + j] = p - forward.root[2 * len - j];
    inverse.quotient[len + j] = UINT32_MAX - forward.quotient[2 * len - j];
  }
}

// Makes the tables hold every level a transform of 2^log points uses.
void prepare_roots(int32_t log, int prime) {
  const uint32_t p = PRIMES[prime].p;
  for (int32_t level = prepared_log[prime] + 1; level <= log; ++level) {
    const int32_t len = int32_t{1} << (level - 1);
    fill_level(prime, len,
               static_cast<uint32_t>(power_mod(NTT_GENERATORS[prime], (p - 1) / (2 * uint64_t{1} * len), p)));
    prepared_log[prime] = level;
  }
}

// The CRT step: t = (r1 - r0) * INVERSE mod p1, with INVERSE = p0^-1 mod p1.
constexpr uint32_t INVERSE_OF_P0 = static_cast<uint32_t>(power_mod(NTT_PRIMES[0], NTT_PRIMES[1] - 2, NTT_PRIMES[1]));
static_assert(uint64_t{INVERSE_OF_P0} * NTT_PRIMES[0] % NTT_PRIMES[1] == 1);
constexpr uint32_t INVERSE_OF_P0_QUOTIENT = static_cast<uint32_t>((uint64_t{INVERSE_OF_P0} << 32) / NTT_PRIMES[1]);

// One level of the forward transform: the pairs len apart in blocks of 2 * len.
void forward_level(uint32_t* a, int32_t n, int32_t len, const root_table& table, uint32_t p) {
  const uint32_t* w = table.root + len;
  const uint32_t* w_quotient = table.quotient + len;
  for (int32_t start = 0; start < n; start += 2 * len) {
    uint32_t* x = a + start;
    uint32_t* y = x + len;
    for (int32_t j = 0; j < len; ++j) {
      const uint32_t u = x[j];
      const uint32_t v = y[j];
      x[j] = add_mod(u, v, p);
      y[j] = shoup_multiply(u - v + p, w[j], w_quotient[j], p);  // u - v + p < 2p needs no reduction
    }
  }
}

// The forward levels of len 2 and 1 together, one group of four values at a
// time, so that the loop runs over groups instead of over pairs.
// Requires: n is a multiple of 4.
void forward_last_levels(uint32_t* a, int32_t n, const root_table& table, uint32_t p) {
  const uint32_t w4 = table.root[3];  // the root of order 4
  const uint32_t w4_quotient = table.quotient[3];
  for (int32_t g = 0; g < n; g += 4) {
    const uint32_t x0 = add_mod(a[g], a[g + 2], p);
    const uint32_t x1 = add_mod(a[g + 1], a[g + 3], p);
    const uint32_t y0 = subtract_mod(a[g], a[g + 2], p);
    const uint32_t y1 = shoup_multiply(a[g + 1] - a[g + 3] + p, w4, w4_quotient, p);
    a[g] = add_mod(x0, x1, p);
    a[g + 1] = subtract_mod(x0, x1, p);
    a[g + 2] = add_mod(y0, y1, p);
    a[g + 3] = subtract_mod(y0, y1, p);
  }
}

// One level of the inverse transform: the pairs len apart in blocks of 2 * len.
void inverse_level(uint32_t* a, int32_t n, int32_t len, const root_table& table, uint32_t p) {
  const uint32_t* w = table.root + len;
  const uint32_t* w_quotient = table.quotient + len;
  for (int32_t start = 0; start < n; start += 2 * len) {
    uint32_t* x = a + start;
    uint32_t* y = x + len;
    for (int32_t j = 0; j < len; ++j) {
      const uint32_t u = x[j];
      const uint32_t v = shoup_multiply(y[j], w[j], w_quotient[j], p);
      x[j] = add_mod(u, v, p);
      y[j] = subtract_mod(u, v, p);
    }
  }
}

// The pointwise product with `factor` and the inverse levels of len 1 and 2
// together, one group of four values at a time.
// Requires: n is a multiple of 4.
void inverse_first_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n, const root_table& table,
                                     const prime_constants& c) {
  const uint32_t p = c.p;
  const uint32_t w4 = table.root[3];
  const uint32_t w4_quotient = table.quotient[3];
  for (int32_t g = 0; g < n; g += 4) {
    const uint32_t a0 = montgomery_multiply(a[g], factor[g], c);
    const uint32_t a1 = montgomery_multiply(a[g + 1], factor[g + 1], c);
    const uint32_t a2 = montgomery_multiply(a[g + 2], factor[g + 2], c);
    const uint32_t a3 = montgomery_multiply(a[g + 3], factor[g + 3], c);
    const uint32_t x0 = add_mod(a0, a1, p);
    const uint32_t y0 = subtract_mod(a0, a1, p);
    const uint32_t x1 = add_mod(a2, a3, p);
    const uint32_t y1 = shoup_multiply(a2 - a3 + p, w4, w4_quotient, p);
    a[g] = add_mod(x0, x1, p);
    a[g + 1] = add_mod(y0, y1, p);
    a[g + 2] = subtract_mod(x0, x1, p);
    a[g + 3] = subtract_mod(y0, y1, p);
  }
}

}  // namespace

int32_t transform_log_for(int32_t points) {
  assert(points >= 1 && points <= NTT_LARGEST);
  int32_t log = 0;
  while ((int32_t{1} << log) < points) ++log;
  return log;
}

void forward_transform(uint32_t* a, int32_t log, int prime) {
  assert(log >= 1 && log <= NTT_LARGEST_LOG);
  prepare_roots(log, prime);
  const uint32_t p = PRIMES[prime].p;
  const root_table& table = forward_roots[prime];
  const int32_t n = int32_t{1} << log;
  if (log == 1) {
    forward_level(a, n, 1, table, p);
    return;
  }
  for (int32_t len = n / 2; len >= 4; len /= 2) forward_level(a, n, len, table, p);
  forward_last_levels(a, n, table, p);
}

void inverse_transform_of_product(uint32_t* a, const uint32_t* factor, int32_t log, int prime) {
  assert(log >= 1 && log <= NTT_LARGEST_LOG);
  prepare_roots(log, prime);
  const prime_constants& c = PRIMES[prime];
  const root_table& table = inverse_roots[prime];
  const int32_t n = int32_t{1} << log;
  if (log == 1) {
    for (int32_t i = 0; i < n; ++i) a[i] = montgomery_multiply(a[i], factor[i], c);
    inverse_level(a, n, 1, table, c.p);
    return;
  }
  inverse_first_levels_of_product(a, factor, n, table, c);
  for (int32_t len = 4; len < n; len *= 2) inverse_level(a, n, len, table, c.p);
}

void prepare_factor(uint32_t* b, int32_t log, int prime) {
  forward_transform(b, log, prime);
  // montgomery_multiply(x, scale) = x * 2^32 / 2^log: the pointwise
  // Montgomery product then leaves exactly a * b / 2^log.
  const prime_constants& c = PRIMES[prime];
  const uint64_t inverse_size = power_mod(power_mod(2, static_cast<uint64_t>(log), c.p), c.p - 2, c.p);
  const auto scale = static_cast<uint32_t>(c.r_squared * inverse_size % c.p);
  const int32_t n = int32_t{1} << log;
  for (int32_t i = 0; i < n; ++i) b[i] = montgomery_multiply(b[i], scale, c);
}

void coefficients_from_residues(const uint32_t* r0, const uint32_t* r1, int32_t count, uint64_t* coefficients) {
  const uint32_t p1 = NTT_PRIMES[1];
  for (int32_t i = 0; i < count; ++i) {
    // r0 < p0 < p1, so r1 - r0 + p1 lies in (0, 2 * p1), and Shoup's product
    // reduces it along the way.
    const uint32_t t = shoup_multiply(r1[i] - r0[i] + p1, INVERSE_OF_P0, INVERSE_OF_P0_QUOTIENT, p1);
    coefficients[i] = r0[i] + uint64_t{NTT_PRIMES[0]} * t;  // below p0 + p0 * (p1 - 1) = p0 * p1
  }
}
