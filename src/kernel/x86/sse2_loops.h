// The SSE2 kernel's loops (sse2_kernel.h): the portable kernel's butterflies,
// scaling, joins and digit conversions four values at a time with SSE2, which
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

#include "kernel/digit_split.h"
#include "kernel/three_prime_join.h"
#include "kernel/transform_kernel.h"
#include "kernel/wide_limb_split.h"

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
inline vector shoup_multiply(vector x, const twiddles& w, vector p) {
  return reduce_once(shoup_multiply_lazy(x, w, p), p);
}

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

// The portable kernel's butterflies (portable_kernel_body.inc): forward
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

// Garner's steps of three_prime_join.h four coefficients at a time, for
// the coefficients below count rounded down to a multiple of 4; returns
// that many. The constants are those of the scalar steps.
inline int32_t garner_block(const three_residues& residues, int32_t count, uint64_t* x01, uint32_t* t2) {
  using namespace three_prime_join;
  const vector p1 = broadcast(NTT_PRIMES[1]);
  const vector p2 = broadcast(NTT_PRIMES[2]);
  const vector p0_64 = _mm_set1_epi64x(static_cast<int64_t>(P0));
  const twiddles inverse_of_p0 = broadcast_twiddle(INVERSE_OF_P0, INVERSE_OF_P0_QUOTIENT);
  const twiddles p0_mod_p2 = broadcast_twiddle(P0_MOD_P2, P0_MOD_P2_QUOTIENT);
  const twiddles inverse_of_p01 = broadcast_twiddle(INVERSE_OF_P01, INVERSE_OF_P01_QUOTIENT);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const vector r0 = load(residues.modulo[0] + i);
    const vector t1 =
        shoup_multiply(_mm_add_epi32(_mm_sub_epi32(load(residues.modulo[1] + i), r0), p1), inverse_of_p0, p1);
    const vector x01_mod_p2 = add_mod(reduce_once(r0, p2), shoup_multiply(t1, p0_mod_p2, p2), p2);
    store(t2 + i, shoup_multiply(_mm_add_epi32(_mm_sub_epi32(load(residues.modulo[2] + i), x01_mod_p2), p2),
                                 inverse_of_p01, p2));
    // x01 = r0 + p0 * t1, the even lanes' products and the odd lanes'.
    const vector low_mask = _mm_set1_epi64x(0xFFFF'FFFF);
    const vector even = _mm_add_epi64(_mm_mul_epu32(t1, p0_64), _mm_and_si128(r0, low_mask));
    const vector odd = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(t1, 32), p0_64), _mm_srli_epi64(r0, 32));
    _mm_storeu_si128(reinterpret_cast<vector*>(x01 + i), _mm_unpacklo_epi64(even, odd));
    _mm_storeu_si128(reinterpret_cast<vector*>(x01 + i + 2), _mm_unpackhi_epi64(even, odd));
  }
  return i;
}

// The low 32 bits of each lane's product with c (any 32-bit lanes).
inline vector low_products(vector x, vector c) {
  return join_low_halves(_mm_mul_epu32(x, c), _mm_mul_epu32(_mm_srli_epi64(x, 32), c));
}

// The store's digits to wide limbs' residues (the portable kernel's
// read_wide_residues), four limbs at a time, for the limbs below count
// rounded down to a multiple of 4; returns that many. Each limb's digits
// are packed to 16 bits and summed in pairs, fours and eights by
// multiply-adds: its low eight digits as low8, its top two as high2, and
// its residues as wide_limb_split.h takes them.
inline int32_t read_wide_residues(const int32_t* slots, int32_t count, const three_residue_rows& residues) {
  static_assert(LONG_LIMB_DIGITS == 10, "a limb's slots from 10 on are the next limb's");
  const vector tens = _mm_set1_epi32(10 << 16 | 1);
  const vector hundreds = _mm_set1_epi32(100 << 16 | 1);
  const vector ten_thousands = _mm_set1_epi32(10'000 << 16 | 1);
  const auto pairs_of_eight = [&](const int32_t* limb) {  // (d0 + 10 d1, ..., d6 + 10 d7)
    return _mm_madd_epi16(_mm_packs_epi32(load(reinterpret_cast<const uint32_t*>(limb)),
                                          load(reinterpret_cast<const uint32_t*>(limb + 4))),
                          tens);
  };
  const auto top_two = [](const int32_t* limb) { return _mm_loadl_epi64(reinterpret_cast<const vector*>(limb + 8)); };
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, slots += std::ptrdiff_t{4} * LONG_LIMB_DIGITS) {
    const vector fours_01 =
        _mm_madd_epi16(_mm_packs_epi32(pairs_of_eight(slots), pairs_of_eight(slots + 10)), hundreds);
    const vector fours_23 =
        _mm_madd_epi16(_mm_packs_epi32(pairs_of_eight(slots + 20), pairs_of_eight(slots + 30)), hundreds);
    const vector low8 = _mm_madd_epi16(_mm_packs_epi32(fours_01, fours_23), ten_thousands);
    const vector high2 = _mm_madd_epi16(_mm_packs_epi32(_mm_unpacklo_epi64(top_two(slots), top_two(slots + 10)),
                                                        _mm_unpacklo_epi64(top_two(slots + 20), top_two(slots + 30))),
                                        tens);
    const vector w = _mm_add_epi32(low8, low_products(high2, broadcast(EIGHT_DIGITS_BASE)));  // mod 2^32
    for (int prime = 0; prime < NTT_PRIME_COUNT; ++prime) {
      const vector p = broadcast(NTT_PRIMES[prime]);
      const vector q = _mm_srli_epi32(low_products(high2, broadcast(HIGH_QUOTIENT[prime])), HIGH_QUOTIENT_SHIFT);
      store(residues.modulo[prime] + i, reduce_once(_mm_sub_epi32(w, low_products(q, p)), p));
    }
  }
  return i;
}

// Wide limbs to the store's digits (the portable kernel's write_wide_limbs),
// two limbs at a time, for the limbs below count rounded down to a multiple
// of 2; returns that many. Each limb is split by multiplications
// (wide_limb_split.h, digit_split.h) into high2 and two four-digit parts,
// those into two-digit parts and those into digits, one byte each, which
// widen to the slots.
inline int32_t write_wide_limbs(const uint64_t* wide, int32_t count, int32_t* slots) {
  static_assert(LONG_LIMB_DIGITS == 10, "a limb's slots from 10 on are the next limb's");
  const vector zero = _mm_setzero_si128();
  // x in 16-bit lanes, each below 100: the units in the low byte of its
  // lane, the tens in the high byte.
  const auto digits_of_pairs = [](vector x) {
    const vector tens = _mm_mulhi_epu16(x, _mm_set1_epi16(6554));  // x / 10, for x < 1000
    const vector units = _mm_sub_epi16(x, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    return _mm_or_si128(units, _mm_slli_epi16(tens, 8));
  };
  const auto store_bytes = [zero](int32_t* to, vector bytes) {  // the low eight bytes to eight slots
    const vector words = _mm_unpacklo_epi8(bytes, zero);
    store(reinterpret_cast<uint32_t*>(to), _mm_unpacklo_epi16(words, zero));
    store(reinterpret_cast<uint32_t*>(to + 4), _mm_unpackhi_epi16(words, zero));
  };
  int32_t i = 0;
  for (; i + 2 <= count; i += 2, slots += std::ptrdiff_t{2} * LONG_LIMB_DIGITS) {
    const vector w = _mm_loadu_si128(reinterpret_cast<const vector*>(wide + i));
    const vector high2 =
        _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(w, 8), _mm_set1_epi64x(static_cast<int64_t>(BY_HUNDRED_MILLION))),
                       BY_HUNDRED_MILLION_SHIFT);
    const vector low8 = _mm_sub_epi64(w, _mm_mul_epu32(high2, _mm_set1_epi64x(EIGHT_DIGITS_BASE)));
    const vector high4 = _mm_srli_epi64(_mm_mul_epu32(low8, _mm_set1_epi64x(static_cast<int64_t>(BY_TEN_THOUSAND))),
                                        BY_TEN_THOUSAND_SHIFT);
    const vector low4 = _mm_sub_epi64(low8, _mm_mul_epu32(high4, _mm_set1_epi64x(10'000)));
    // 16-bit lanes: low4 and high4 of each limb, then the two-digit parts.
    const vector fours = _mm_packs_epi32(_mm_or_si128(low4, _mm_slli_epi64(high4, 32)), zero);
    const vector hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);  // / 100, below 10^4
    const vector below_hundred = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    const vector low_bytes = digits_of_pairs(_mm_unpacklo_epi16(below_hundred, hundreds));  // d0 .. d7 of each
    const vector top_bytes = digits_of_pairs(_mm_packs_epi32(high2, zero));  // d8, d9 of each, in 32-bit steps
    store_bytes(slots, low_bytes);
    store_bytes(slots + 10, _mm_srli_si128(low_bytes, 8));
    const vector top_words = _mm_unpacklo_epi8(top_bytes, zero);  // d8, d9, 0, 0, then limb 1's
    _mm_storel_epi64(reinterpret_cast<vector*>(slots + 8), _mm_unpacklo_epi16(top_words, zero));
    _mm_storel_epi64(reinterpret_cast<vector*>(slots + 18), _mm_unpackhi_epi16(top_words, zero));
  }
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

// The text of the highest count - count % 16 slots, sixteen digits at a
// time from the top down (digits_to_text, transform_kernel.h); returns how
// many it wrote. Each four slots are turned end for end, and the packs put
// the four fours in order, highest first.
inline int32_t digits_to_text(const int32_t* slots, int32_t count, char* text) {
  const vector zero_character = _mm_set1_epi8('0');
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const int32_t* lowest = slots + (count - i - 16);
    vector fours[4];
    for (std::ptrdiff_t k = 0; k < 4; ++k)
      fours[k] = _mm_shuffle_epi32(load(reinterpret_cast<const uint32_t*>(lowest) + 4 * (3 - k)), 0x1B);
    const vector bytes = _mm_packus_epi16(_mm_packs_epi32(fours[0], fours[1]), _mm_packs_epi32(fours[2], fours[3]));
    _mm_storeu_si128(reinterpret_cast<vector*>(text + i), _mm_add_epi8(bytes, zero_character));
  }
  return i;
}

}  // namespace sse2
