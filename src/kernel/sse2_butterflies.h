// The portable kernel's butterflies four values at a time with SSE2, which
// every x86-64 processor has. Each loop gives the values of the plain loop it
// stands for, bit for bit, and returns how far it went: the plain loop takes
// the rest.
//
// SSE2 has neither a 32-bit low product nor an unsigned minimum. So the
// products are taken in 64-bit lanes, the even values of a register where
// they are and the odd ones shifted down; their low 32 bits are what the
// Shoup and Montgomery products need, and the two halves are joined once, at
// the end of each product. Every value is a residue modulo p < 2^30, below
// 2p (forward) or 4p (inverse) between the levels of a transform, as the
// portable kernel keeps them; a range is stated wherever a step takes or
// leaves one.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel/transform_kernel.h"

namespace sse2 {

using vector = __m128i;

inline vector load(const uint32_t* from) { return _mm_loadu_si128(reinterpret_cast<const vector*>(from)); }
inline void store(uint32_t* to, vector v) { _mm_storeu_si128(reinterpret_cast<vector*>(to), v); }
inline vector broadcast(uint32_t value) { return _mm_set1_epi32(static_cast<int32_t>(value)); }

// x in (-p, p) as signed lanes to [0, p): p is added where x is negative.
inline vector add_p_where_negative(vector x, vector p) {
  return _mm_add_epi32(x, _mm_and_si128(p, _mm_srai_epi32(x, 31)));
}

// x in [0, 2m) to [0, m), for m = p or 2p.
inline vector reduce_once(vector x, vector m) { return add_p_where_negative(_mm_sub_epi32(x, m), m); }

// x in [0, 4p) to [0, p).
inline vector reduce_from_4p(vector x, vector p) { return reduce_once(reduce_once(x, _mm_add_epi32(p, p)), p); }

inline vector add_mod(vector u, vector v, vector p) { return reduce_once(_mm_add_epi32(u, v), p); }
inline vector subtract_mod(vector u, vector v, vector p) { return add_p_where_negative(_mm_sub_epi32(u, v), p); }

// The low 32 bits of the even lanes of `even` and of the odd lanes' values
// that `odd` holds in its even lanes, as one register.
inline vector join_low_halves(vector even, vector odd) {
  return _mm_or_si128(_mm_and_si128(even, _mm_set1_epi64x(0xFFFF'FFFF)), _mm_slli_epi64(odd, 32));
}

// A twiddle in each lane with its Shoup quotient, the odd lanes' copies
// shifted down for the 64-bit products.
struct twiddles {
  vector root, root_odd, quotient, quotient_odd;
};

inline twiddles load_twiddles(const uint32_t* roots, const uint32_t* quotients) {
  const vector root = load(roots);
  const vector quotient = load(quotients);
  return {root, _mm_srli_epi64(root, 32), quotient, _mm_srli_epi64(quotient, 32)};
}

inline twiddles broadcast_twiddle(uint32_t root, uint32_t quotient) {
  const vector r = broadcast(root);
  const vector q = broadcast(quotient);
  return {r, r, q, q};
}

// Any 32-bit x times the twiddles by Shoup's method (modular_arithmetic.h):
// q = hi32(x * quotient) per lane, and x * w - q * p, in [0, 2p), is the low
// 32 bits of the 64-bit difference.
inline vector shoup_multiply_lazy(vector x, const twiddles& w, vector p) {
  const vector x_odd = _mm_srli_epi64(x, 32);
  const vector q_even = _mm_srli_epi64(_mm_mul_epu32(x, w.quotient), 32);
  const vector q_odd = _mm_srli_epi64(_mm_mul_epu32(x_odd, w.quotient_odd), 32);
  const vector even = _mm_sub_epi32(_mm_mul_epu32(x, w.root), _mm_mul_epu32(q_even, p));
  const vector odd = _mm_sub_epi32(_mm_mul_epu32(x_odd, w.root_odd), _mm_mul_epu32(q_odd, p));
  return join_low_halves(even, odd);
}

// The same, reduced to [0, p).
inline vector shoup_multiply(vector x, const twiddles& w, vector p) { return reduce_once(shoup_multiply_lazy(x, w, p), p); }

// a * b / 2^32 mod p by Montgomery's method (modular_arithmetic.h): per
// lane, t = a * b and m = lo32(t) * montgomery_factor, and (t + m * p) /
// 2^32, in [0, 2p), reduced to [0, p).
inline vector montgomery_multiply(vector a, vector b, vector p, vector montgomery_factor) {
  const vector t_even = _mm_mul_epu32(a, b);
  const vector t_odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  const vector sum_even = _mm_add_epi64(t_even, _mm_mul_epu32(_mm_mul_epu32(t_even, montgomery_factor), p));
  const vector sum_odd = _mm_add_epi64(t_odd, _mm_mul_epu32(_mm_mul_epu32(t_odd, montgomery_factor), p));
  const vector quotients =
      _mm_or_si128(_mm_srli_epi64(sum_even, 32), _mm_and_si128(sum_odd, _mm_set1_epi64x(-(int64_t{1} << 32))));
  return reduce_once(quotients, p);
}

// The portable kernel's butterflies (portable_kernel.cpp): forward
// (decimation in frequency) x, y below 2p to x + y reduced by 2p and
// (x - y + 2p) * w, both below 2p; inverse (decimation in time) x, y below
// 4p to x + y * w and x - y * w + 2p, both below 4p, x reduced by 2p first.
template <bool FORWARD>
inline void butterfly(vector& x, vector& y, const twiddles& w, vector p) {
  const vector twice_p = _mm_add_epi32(p, p);
  if constexpr (FORWARD) {
    const vector u = x;
    x = reduce_once(_mm_add_epi32(u, y), twice_p);
    y = shoup_multiply_lazy(_mm_add_epi32(_mm_sub_epi32(u, y), twice_p), w, p);
  } else {
    const vector v = shoup_multiply_lazy(y, w, p);
    const vector u = reduce_once(x, twice_p);
    x = _mm_add_epi32(u, v);
    y = _mm_add_epi32(_mm_sub_epi32(u, v), twice_p);
  }
}

// A butterfly's outputs reduced to [0, p) where it is the transform's last
// step (REDUCE).
template <bool REDUCE>
inline vector finished(vector x, vector p) {
  if constexpr (REDUCE) return reduce_from_4p(x, p);
  return x;
}

// The butterflies of x[j] and y[j] with twiddle roots[j] (quotient
// quotients[j]), for j below count rounded down to a multiple of 4, the
// outputs reduced where REDUCE; returns that many.
template <bool FORWARD, bool REDUCE>
int32_t butterflies(uint32_t* x, uint32_t* y, const uint32_t* roots, const uint32_t* quotients, int32_t count,
                    uint32_t modulus) {
  const vector p = broadcast(modulus);
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    vector u = load(x + j);
    vector v = load(y + j);
    butterfly<FORWARD>(u, v, load_twiddles(roots + j, quotients + j), p);
    store(x + j, finished<REDUCE>(u, p));
    store(y + j, finished<REDUCE>(v, p));
  }
  return j;
}

// values[i] times the twiddle `by`, for i below count rounded down to a
// multiple of 4; returns that many.
inline int32_t scale(uint32_t* values, int32_t count, shoup_twiddle by, uint32_t modulus) {
  const vector p = broadcast(modulus);
  const twiddles w = broadcast_twiddle(by.value, by.quotient);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) store(values + i, shoup_multiply(load(values + i), w, p));
  return i;
}

// The two rows of a pair in a column pass, with what each row is
// multiplied by on the way in or out: its own twiddle, and a twiddle for
// each of its values.
struct column_pair {
  const uint32_t* in[2];
  uint32_t* out[2];
  shoup_twiddle by_row[2];
  const uint32_t* values[2];
  const uint32_t* quotients[2];
};

// The portable kernel's column_pass on one pair of rows, with the twiddle
// w, four values of each row at a time, for the values below width rounded
// down to a multiple of 4; returns that many.
template <bool FORWARD, bool TWIDDLE_IN, bool TWIDDLE_OUT, bool REDUCE>
int32_t column_run(const column_pair& pair, int32_t width, shoup_twiddle w, uint32_t modulus) {
  const vector p = broadcast(modulus);
  const twiddles of_pair = broadcast_twiddle(w.value, w.quotient);
  const twiddles by_row[2] = {broadcast_twiddle(pair.by_row[0].value, pair.by_row[0].quotient),
                              broadcast_twiddle(pair.by_row[1].value, pair.by_row[1].quotient)};
  int32_t k = 0;
  for (; k + 4 <= width; k += 4) {
    vector v[2];
    for (int g = 0; g < 2; ++g) {
      v[g] = load(pair.in[g] + k);
      if constexpr (TWIDDLE_IN) {
        v[g] = shoup_multiply_lazy(shoup_multiply_lazy(v[g], by_row[g], p),
                                   load_twiddles(pair.values[g] + k, pair.quotients[g] + k), p);
      }
    }
    butterfly<FORWARD>(v[0], v[1], of_pair, p);
    for (int g = 0; g < 2; ++g) {
      if constexpr (TWIDDLE_OUT) {
        v[g] = shoup_multiply(shoup_multiply_lazy(v[g], by_row[g], p),
                              load_twiddles(pair.values[g] + k, pair.quotients[g] + k), p);
      }
      store(pair.out[g] + k, finished<REDUCE>(v[g], p));
    }
  }
  return k;
}

// Four groups of four values, one group a register, to four registers of
// one place each (value k of every group in c[k]), and back: the same step.
inline void transpose(vector c[4]) {
  const vector low01 = _mm_unpacklo_epi32(c[0], c[1]);
  const vector low23 = _mm_unpacklo_epi32(c[2], c[3]);
  const vector high01 = _mm_unpackhi_epi32(c[0], c[1]);
  const vector high23 = _mm_unpackhi_epi32(c[2], c[3]);
  c[0] = _mm_unpacklo_epi64(low01, low23);
  c[1] = _mm_unpackhi_epi64(low01, low23);
  c[2] = _mm_unpacklo_epi64(high01, high23);
  c[3] = _mm_unpackhi_epi64(high01, high23);
}

// x, y to x + y and x - y: the butterfly whose twiddle is 1.
inline void add_and_subtract(vector& x, vector& y, vector p) {
  const vector u = x;
  x = add_mod(u, y, p);
  y = subtract_mod(u, y, p);
}

// The forward levels of len 2 and 1, as the portable kernel's
// forward_last_levels takes them, for the groups of four in the first n
// values rounded down to a multiple of 16; returns that many values.
inline int32_t forward_last_levels(uint32_t* a, int32_t n, const root_table& table, uint32_t modulus) {
  const vector p = broadcast(modulus);
  const twiddles w4 = broadcast_twiddle(table.root[3], table.quotient[3]);  // the root of order 4
  int32_t g = 0;
  for (; g + 16 <= n; g += 16) {
    // The levels before leave values below 2p; these two reduce them first.
    vector c[4] = {reduce_once(load(a + g), p), reduce_once(load(a + g + 4), p), reduce_once(load(a + g + 8), p),
                   reduce_once(load(a + g + 12), p)};
    transpose(c);
    add_and_subtract(c[0], c[2], p);
    butterfly<true>(c[1], c[3], w4, p);
    c[1] = reduce_once(c[1], p);
    c[3] = reduce_once(c[3], p);
    add_and_subtract(c[0], c[1], p);
    add_and_subtract(c[2], c[3], p);
    transpose(c);
    for (std::ptrdiff_t k = 0; k < 4; ++k) store(a + g + 4 * k, c[k]);
  }
  return g;
}

// The pointwise product with `factor` and the inverse levels of len 1 and 2,
// as the portable kernel's inverse_first_levels_of_product takes them: the
// len-1 butterfly of values 2 and 3 takes in the len-2 twiddle w4 of value 3,
// which makes it a forward butterfly. For the first n values rounded down to
// a multiple of 16; returns that many.
inline int32_t inverse_first_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n, const root_table& table,
                                               const prime_constants& constants) {
  const vector p = broadcast(constants.p);
  const vector montgomery_factor = broadcast(constants.montgomery_factor);
  const twiddles w4 = broadcast_twiddle(table.root[3], table.quotient[3]);
  int32_t g = 0;
  for (; g + 16 <= n; g += 16) {
    vector c[4];
    for (std::ptrdiff_t k = 0; k < 4; ++k)
      c[k] = montgomery_multiply(load(a + g + 4 * k), load(factor + g + 4 * k), p, montgomery_factor);
    transpose(c);
    add_and_subtract(c[0], c[1], p);
    butterfly<true>(c[2], c[3], w4, p);
    c[2] = reduce_once(c[2], p);
    c[3] = reduce_once(c[3], p);
    add_and_subtract(c[0], c[2], p);
    add_and_subtract(c[1], c[3], p);
    transpose(c);
    for (std::ptrdiff_t k = 0; k < 4; ++k) store(a + g + 4 * k, c[k]);
  }
  return g;
}

}  // namespace sse2
