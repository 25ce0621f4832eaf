// The portable kernel: the inner loops of the block multiply in plain C++,
// which the compiler vectorises where it can. On x86-64 the butterflies run
// four at a time with SSE2 (sse2_butterflies.h), which every x86-64
// processor has, and the plain loops take only what is left over; a build
// without the vector code (FACTORIAL_SIMD off) runs the plain loops alone.
//
// The transforms are the radix-2 pair without reordering: the forward one
// decimates in frequency (natural order in, bit-reversed out), the inverse
// one in time (bit-reversed in, natural out), so a product needs no
// permutation.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "kernel/modular_arithmetic.h"
#include "kernel/three_prime_join.h"
#include "kernel/transform_kernel.h"

#if defined(FACTORIAL_SIMD) && defined(__SSE2__)
#define PORTABLE_KERNEL_SSE2 1
#include "kernel/sse2_butterflies.h"
#else
#define PORTABLE_KERNEL_SSE2 0
#endif

namespace {

// The butterfly of the forward transform (decimation in frequency) or of the
// inverse (decimation in time), with the twiddle w < p and its Shoup
// quotient, lazily (Harvey's butterflies): forward, x, y below 2p become
// x + y reduced by 2p and (x - y + 2p) * w, both below 2p (x - y + 2p lies
// in (0, 4p), which the Shoup product takes as it is); inverse, x, y below
// 4p become x + y * w and x - y * w + 2p, both below 4p, x reduced by 2p
// first and y * w below 2p.
template <bool FORWARD>
void butterfly(uint32_t& x, uint32_t& y, uint32_t w, uint32_t w_quotient, uint32_t p) {
  const uint32_t twice_p = 2 * p;
  if constexpr (FORWARD) {
    const uint32_t u = x;
    x = reduce_below(u + y, twice_p);
    y = shoup_multiply_lazy(u - y + twice_p, w, w_quotient, p);
  } else {
    const uint32_t v = shoup_multiply_lazy(y, w, w_quotient, p);
    const uint32_t u = reduce_below(x, twice_p);
    x = u + v;
    y = u - v + twice_p;
  }
}

// A butterfly's output reduced to [0, p), from below 4p, where it is the
// transform's last step (REDUCE).
template <bool REDUCE>
uint32_t finished(uint32_t x, uint32_t p) {
  if constexpr (REDUCE) return reduce_below(reduce_below(x, 2 * p), p);
  return x;
}

// The butterflies of x[j] and y[j] with the twiddle roots[j] (Shoup quotient
// quotients[j]), for every j < count, the outputs reduced where REDUCE.
template <bool FORWARD, bool REDUCE>
void butterflies(uint32_t* x, uint32_t* y, const uint32_t* roots, const uint32_t* quotients, int32_t count,
                 uint32_t p) {
  int32_t j = 0;
#if PORTABLE_KERNEL_SSE2
  j = sse2::butterflies<FORWARD, REDUCE>(x, y, roots, quotients, count, p);
#endif
  for (; j < count; ++j) {
    butterfly<FORWARD>(x[j], y[j], roots[j], quotients[j], p);
    x[j] = finished<REDUCE>(x[j], p);
    y[j] = finished<REDUCE>(y[j], p);
  }
}

// One level of the forward (or the inverse) transform: the pairs len apart in
// blocks of 2 * len, each with the twiddle of its place in the block; the
// outputs reduced where it is the transform's last (REDUCE).
template <bool FORWARD, bool REDUCE = false>
void level(uint32_t* a, int32_t n, int32_t len, const root_table& table, uint32_t p) {
  for (int32_t start = 0; start < n; start += 2 * len)
    butterflies<FORWARD, REDUCE>(a + start, a + start + len, table.root + len, table.quotient + len, len, p);
}

// One level of a strip's columns: the rows len apart in blocks of 2 * len,
// each pair of rows with the twiddle of its place in the block. Each row is
// read from `in`, times its strip twiddles first where TWIDDLE_IN (two lazy
// Shoup products, below 2p), and written to `out`, times its strip twiddles
// after where TWIDDLE_OUT (the second reduced), reduced where it is the
// inverse's last level (REDUCE).
template <bool FORWARD, bool TWIDDLE_IN, bool TWIDDLE_OUT, bool REDUCE = false>
void column_pass(strided_rows<const uint32_t> in, strided_rows<uint32_t> out, int32_t rows, int32_t width, int32_t len,
                 const root_table& table, const strip_twiddles& twiddles, uint32_t p) {
  for (int32_t start = 0; start < rows; start += 2 * len) {
    for (int32_t j = 0; j < len; ++j) {
      const shoup_twiddle w = {table.root[len + j], table.quotient[len + j]};
      const int32_t row[2] = {start + j, start + j + len};
      const auto strip_twiddle = [&](int g, int32_t k) {
        return shoup_twiddle{twiddles.values[std::ptrdiff_t{row[g]} * width + k],
                             twiddles.quotients[std::ptrdiff_t{row[g]} * width + k]};
      };
      int32_t k = 0;
#if PORTABLE_KERNEL_SSE2
      sse2::column_pair pair{};
      for (int g = 0; g < 2; ++g) {
        pair.in[g] = in.first + row[g] * in.stride;
        pair.out[g] = out.first + row[g] * out.stride;
        pair.by_row[g] = twiddles.by_row[row[g]];
        pair.values[g] = twiddles.values + std::ptrdiff_t{row[g]} * width;
        pair.quotients[g] = twiddles.quotients + std::ptrdiff_t{row[g]} * width;
      }
      k = sse2::column_run<FORWARD, TWIDDLE_IN, TWIDDLE_OUT, REDUCE>(pair, width, w, p);
#endif
      for (; k < width; ++k) {
        uint32_t v[2];
        for (int g = 0; g < 2; ++g) {
          v[g] = in.first[row[g] * in.stride + k];
          if constexpr (TWIDDLE_IN) {
            const shoup_twiddle by_row = twiddles.by_row[row[g]];
            const shoup_twiddle own = strip_twiddle(g, k);
            v[g] = shoup_multiply_lazy(shoup_multiply_lazy(v[g], by_row.value, by_row.quotient, p), own.value,
                                       own.quotient, p);
          }
        }
        butterfly<FORWARD>(v[0], v[1], w.value, w.quotient, p);
        for (int g = 0; g < 2; ++g) {
          if constexpr (TWIDDLE_OUT) {
            const shoup_twiddle by_row = twiddles.by_row[row[g]];
            const shoup_twiddle own = strip_twiddle(g, k);
            v[g] =
                shoup_multiply(shoup_multiply_lazy(v[g], by_row.value, by_row.quotient, p), own.value, own.quotient, p);
          }
          out.first[row[g] * out.stride + k] = finished<REDUCE>(v[g], p);
        }
      }
    }
  }
}

// The forward column levels, len from rows / 2 down to 1: the first reads
// from `from`, the last twiddles and writes to `to`, the others work in the
// strip. (Two levels a pass, as the vector kernels take them, need more
// registers than SSE2 has, and ran slower, for the rows too.)
void forward_columns(strided_rows<const uint32_t> from, uint32_t* strip, strided_rows<uint32_t> to, int32_t rows_log,
                     int32_t width, const root_table& roots, const strip_twiddles& twiddles, uint32_t p) {
  const int32_t rows = int32_t{1} << rows_log;
  const strided_rows<uint32_t> in_strip = strip_rows(strip, width);
  strided_rows<const uint32_t> in = from;
  for (int32_t len = rows / 2; len > 1; len /= 2) {
    column_pass<true, false, false>(in, in_strip, rows, width, len, roots, twiddles, p);
    in = read_only(in_strip);
  }
  column_pass<true, false, true>(in, to, rows, width, 1, roots, twiddles, p);
}

// The reverse: the first level, len 1, reads from `from` and twiddles, the
// levels up to rows / 2 follow, and the last writes to `to`.
void inverse_columns(strided_rows<const uint32_t> from, uint32_t* strip, strided_rows<uint32_t> to, int32_t rows_log,
                     int32_t width, const root_table& roots, const strip_twiddles& twiddles, uint32_t p) {
  const int32_t rows = int32_t{1} << rows_log;
  const strided_rows<uint32_t> in_strip = strip_rows(strip, width);
  if (rows_log == 1) {
    column_pass<false, true, false, true>(from, to, rows, width, 1, roots, twiddles, p);
    return;
  }
  column_pass<false, true, false>(from, in_strip, rows, width, 1, roots, twiddles, p);
  for (int32_t len = 2; len < rows / 2; len *= 2)
    column_pass<false, false, false>(read_only(in_strip), in_strip, rows, width, len, roots, twiddles, p);
  column_pass<false, false, false, true>(read_only(in_strip), to, rows, width, rows / 2, roots, twiddles, p);
}

// The forward levels of len 2 and 1 together, one group of four values at a
// time, so that the loop runs over groups instead of over pairs.
// Requires: n is a multiple of 4.
void forward_last_levels(uint32_t* a, int32_t n, const root_table& table, uint32_t p) {
  const uint32_t w4 = table.root[3];  // the root of order 4
  const uint32_t w4_quotient = table.quotient[3];
  int32_t g = 0;
#if PORTABLE_KERNEL_SSE2
  g = sse2::forward_last_levels(a, n, table, p);
#endif
  for (; g < n; g += 4) {
    // The levels before leave values below 2p; these two reduce them first.
    const uint32_t a0 = reduce_below(a[g], p);
    const uint32_t a1 = reduce_below(a[g + 1], p);
    const uint32_t a2 = reduce_below(a[g + 2], p);
    const uint32_t a3 = reduce_below(a[g + 3], p);
    const uint32_t x0 = add_mod(a0, a2, p);
    const uint32_t x1 = add_mod(a1, a3, p);
    const uint32_t y0 = subtract_mod(a0, a2, p);
    const uint32_t y1 = shoup_multiply(a1 - a3 + p, w4, w4_quotient, p);
    a[g] = add_mod(x0, x1, p);
    a[g + 1] = subtract_mod(x0, x1, p);
    a[g + 2] = add_mod(y0, y1, p);
    a[g + 3] = subtract_mod(y0, y1, p);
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
  int32_t g = 0;
#if PORTABLE_KERNEL_SSE2
  g = sse2::inverse_first_levels_of_product(a, factor, n, table, c);
#endif
  for (; g < n; g += 4) {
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

void forward(uint32_t* a, int32_t log, const root_table& roots, uint32_t p) {
  const int32_t n = int32_t{1} << log;
  if (log == 1) {
    level<true, true>(a, n, 1, roots, p);
    return;
  }
  for (int32_t len = n / 2; len >= 4; len /= 2) level<true>(a, n, len, roots, p);
  forward_last_levels(a, n, roots, p);
}

void inverse_of_product(uint32_t* a, const uint32_t* factor, int32_t log, const root_table& roots,
                        const prime_constants& c) {
  const int32_t n = int32_t{1} << log;
  if (log == 1) {
    for (int32_t i = 0; i < n; ++i) a[i] = montgomery_multiply(a[i], factor[i], c);
    level<false, true>(a, n, 1, roots, c.p);
    return;
  }
  inverse_first_levels_of_product(a, factor, n, roots, c);
  for (int32_t len = 4; len < n / 2; len *= 2) level<false>(a, n, len, roots, c.p);
  if (n >= 8) level<false, true>(a, n, n / 2, roots, c.p);
}

void scale(uint32_t* values, int32_t count, const shoup_twiddle& by, uint32_t p) {
  int32_t i = 0;
#if PORTABLE_KERNEL_SSE2
  i = sse2::scale(values, count, by, p);
#endif
  for (; i < count; ++i) values[i] = shoup_multiply(values[i], by.value, by.quotient, p);
}

void join_residues(const uint32_t* r0, const uint32_t* r1, int32_t count, uint64_t* coefficients) {
  const uint32_t p1 = NTT_PRIMES[1];
  for (int32_t i = 0; i < count; ++i) {
    // r0 < p0 < p1, so r1 - r0 + p1 lies in (0, 2 * p1), and Shoup's product
    // reduces it along the way.
    const uint32_t t = shoup_multiply(r1[i] - r0[i] + p1, INVERSE_OF_P0, INVERSE_OF_P0_QUOTIENT, p1);
    coefficients[i] = r0[i] + uint64_t{NTT_PRIMES[0]} * t;  // below p0 + p0 * (p1 - 1) = p0 * p1
  }
}

void read_limbs(const int32_t* slots, int32_t count, uint32_t* limbs) {
  for (int32_t i = 0; i < count; ++i, slots += NTT_LIMB_DIGITS) {
    uint32_t limb = 0;
    for (int32_t k = NTT_LIMB_DIGITS - 1; k >= 0; --k) limb = limb * 10 + static_cast<uint32_t>(slots[k]);
    limbs[i] = limb;
  }
}

// The two digits of each number below 100, least significant first, as two
// slots of the store.
struct digit_pair {
  int32_t low;
  int32_t high;
};

constexpr std::array<digit_pair, 100> digit_pairs() {
  std::array<digit_pair, 100> pairs{};
  for (int32_t v = 0; v < 100; ++v) pairs[v] = {v % 10, v / 10};
  return pairs;
}
constexpr std::array<digit_pair, 100> DIGIT_PAIRS = digit_pairs();

void write_limbs(const uint32_t* limbs, int32_t count, int32_t* slots) {
  // One digit, then three pairs: three divisions instead of seven.
  static_assert(NTT_LIMB_DIGITS == 7);
  for (int32_t i = 0; i < count; ++i, slots += NTT_LIMB_DIGITS) {
    const uint32_t limb = limbs[i];
    const uint32_t below_thousand = limb % 1000;
    slots[0] = static_cast<int32_t>(below_thousand % 10);
    std::memcpy(slots + 1, &DIGIT_PAIRS[below_thousand / 10], sizeof(digit_pair));
    std::memcpy(slots + 3, &DIGIT_PAIRS[limb / 1000 % 100], sizeof(digit_pair));
    std::memcpy(slots + 5, &DIGIT_PAIRS[limb / 100'000], sizeof(digit_pair));
  }
}

void read_wide_residues(const int32_t* slots, int32_t count, const three_residue_rows& residues) {
  int32_t i = 0;
#if PORTABLE_KERNEL_SSE2
  i = sse2::read_wide_residues(slots, count, residues);
  slots += static_cast<std::ptrdiff_t>(i) * LONG_LIMB_DIGITS;
#endif
  for (; i < count; ++i, slots += LONG_LIMB_DIGITS) {
    uint64_t limb = 0;
    for (int32_t k = LONG_LIMB_DIGITS - 1; k >= 0; --k) limb = limb * 10 + static_cast<uint32_t>(slots[k]);
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime)
      residues.modulo[prime][i] = static_cast<uint32_t>(limb % NTT_PRIMES[prime]);
  }
}

void residues_of_wide_limbs(const uint64_t* wide, int32_t count, const three_residue_rows& residues) {
  for (int32_t i = 0; i < count; ++i) {
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime)
      residues.modulo[prime][i] = static_cast<uint32_t>(wide[i] % NTT_PRIMES[prime]);
  }
}

// The five digits of x < 10^5 to slots[0 .. 5): one digit, then two pairs.
void write_five_digits(uint32_t x, int32_t* slots) {
  slots[0] = static_cast<int32_t>(x % 10);
  std::memcpy(slots + 1, &DIGIT_PAIRS[x / 10 % 100], sizeof(digit_pair));
  std::memcpy(slots + 3, &DIGIT_PAIRS[x / 1000], sizeof(digit_pair));
}

void write_wide_limbs(const uint64_t* wide, int32_t count, int32_t* slots) {
  static_assert(LONG_LIMB_DIGITS == 10);
  int32_t i = 0;
#if PORTABLE_KERNEL_SSE2
  i = sse2::write_wide_limbs(wide, count, slots);
  slots += static_cast<std::ptrdiff_t>(i) * LONG_LIMB_DIGITS;
#endif
  for (; i < count; ++i, slots += LONG_LIMB_DIGITS) {
    const auto high = static_cast<uint32_t>(wide[i] / 100'000);  // 32-bit divisions from here on
    write_five_digits(static_cast<uint32_t>(wide[i] - uint64_t{high} * 100'000), slots);
    write_five_digits(high, slots + 5);
  }
}

// value + carry as a limb, and its carry in `carry`.
inline uint32_t carry_step(uint64_t value, uint64_t& carry) {
  value += carry;
  carry = value / NTT_LIMB_BASE;
  return static_cast<uint32_t>(value - carry * NTT_LIMB_BASE);
}

uint64_t carry_into_limbs(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs) {
  // Each step waits on the division of the one before, so the two halves
  // are carried at once, the upper from 0; then the lower half's carry goes
  // into the upper half's limbs, as far as it ripples.
  const int32_t half = count / 2;
  uint64_t lower = carry;
  uint64_t upper = 0;
  for (int32_t i = 0; i < half; ++i) {
    limbs[i] = carry_step(coefficients[i], lower);
    limbs[half + i] = carry_step(coefficients[half + i], upper);
  }
  if (count % 2 != 0) limbs[count - 1] = carry_step(coefficients[count - 1], upper);
  for (int32_t i = half; lower != 0 && i < count; ++i) limbs[i] = carry_step(limbs[i], lower);
  return upper + lower;
}

// Garner's steps one coefficient at a time.
void garner_block(const three_residues& residues, int32_t count, uint64_t* x01, uint32_t* t2) {
  int32_t i = 0;
#if PORTABLE_KERNEL_SSE2
  i = sse2::garner_block(residues, count, x01, t2);
#endif
  for (; i < count; ++i) {
    three_prime_join::garner_steps(residues.modulo[0][i], residues.modulo[1][i], residues.modulo[2][i], x01[i], t2[i]);
  }
}

uint64_t join_three_and_carry(const three_residues& residues, int32_t count, std::span<const uint64_t> addends,
                              uint64_t carry, uint64_t* limbs) {
  return three_prime_join::join_in_blocks(residues, count, addends, carry, limbs, garner_block,
                                          three_prime_join::carry_joined);
}

}  // namespace

const transform_kernel PORTABLE_KERNEL = {
    .forward = forward,
    .inverse_of_product = inverse_of_product,
    .scale = scale,
    .join_residues = join_residues,
    .read_limbs = read_limbs,
    .write_limbs = write_limbs,
    .read_wide_residues = read_wide_residues,
    .write_wide_limbs = write_wide_limbs,
    .residues_of_wide_limbs = residues_of_wide_limbs,
    .carry_into_limbs = carry_into_limbs,
    .join_three_and_carry = join_three_and_carry,
    .forward_columns = forward_columns,
    .inverse_columns = inverse_columns,
};
