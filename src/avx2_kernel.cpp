// The AVX2 kernel: the portable kernel's loops eight values at a time.
#include "avx2_kernel.h"

#include <immintrin.h>

#include <cstddef>

#include "modular_arithmetic.h"

// Every function that uses the vector instructions carries this attribute, so
// that the compiler emits them here and nowhere else.
#define AVX2_CODE __attribute__((target("avx2")))
#define AVX2_INLINE AVX2_CODE __attribute__((always_inline)) inline

namespace avx2 {
namespace {

using vector = __m256i;
constexpr int32_t LANES = 8;
constexpr int32_t ROW_SLOTS = LANES * NTT_LIMB_DIGITS;  // the slots of a row of limbs

AVX2_INLINE vector load(const void* from) { return _mm256_loadu_si256(static_cast<const vector*>(from)); }
AVX2_INLINE void store(void* to, vector v) { _mm256_storeu_si256(static_cast<vector*>(to), v); }
AVX2_INLINE vector broadcast(uint32_t value) { return _mm256_set1_epi32(static_cast<int32_t>(value)); }

// The arithmetic of modular_arithmetic.h, lane by lane. A value in [0, 2p)
// is reduced by the unsigned minimum of it and it less p: below p, the
// difference wraps around to above 2^31.
AVX2_INLINE vector reduce_once(vector x, vector p) { return _mm256_min_epu32(x, _mm256_sub_epi32(x, p)); }

AVX2_INLINE vector add_mod(vector u, vector v, vector p) { return reduce_once(_mm256_add_epi32(u, v), p); }

AVX2_INLINE vector subtract_mod(vector u, vector v, vector p) {
  const vector difference = _mm256_sub_epi32(u, v);
  return _mm256_min_epu32(difference, _mm256_add_epi32(difference, p));
}

// The high 32 bits of each lane's 64-bit product x * y.
AVX2_INLINE vector high_products(vector x, vector y) {
  const vector even = _mm256_srli_epi64(_mm256_mul_epu32(x, y), 32);
  const vector odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
  return _mm256_blend_epi32(even, odd, 0xAA);
}

AVX2_INLINE vector shoup_multiply(vector x, vector w, vector w_quotient, vector p) {
  const vector q = high_products(x, w_quotient);
  return reduce_once(_mm256_sub_epi32(_mm256_mullo_epi32(x, w), _mm256_mullo_epi32(q, p)), p);
}

// a * b / 2^32 mod p with m = lo32(a * b) * p^-1: a * b - m * p is divisible
// by 2^32, and its quotient hi32(a * b) - hi32(m * p) lies in (-p, p).
AVX2_INLINE vector montgomery_multiply(vector a, vector b, vector p, vector p_inverse) {
  const vector m = _mm256_mullo_epi32(_mm256_mullo_epi32(a, b), p_inverse);
  const vector r = _mm256_sub_epi32(high_products(a, b), high_products(m, p));
  return _mm256_min_epu32(r, _mm256_add_epi32(r, p));
}

// The forward butterfly of decimation in frequency, on (x, y) pairs in place.
AVX2_INLINE void forward_butterfly(vector& x, vector& y, vector w, vector w_quotient, vector p) {
  const vector u = x;
  x = add_mod(u, y, p);
  y = shoup_multiply(_mm256_add_epi32(_mm256_sub_epi32(u, y), p), w, w_quotient, p);
}

// The inverse butterfly of decimation in time.
AVX2_INLINE void inverse_butterfly(vector& x, vector& y, vector w, vector w_quotient, vector p) {
  const vector v = shoup_multiply(y, w, w_quotient, p);
  const vector u = x;
  x = add_mod(u, v, p);
  y = subtract_mod(u, v, p);
}

// One level with len >= LANES: the pairs len apart in blocks of 2 * len.
AVX2_CODE void forward_level(uint32_t* a, int32_t n, int32_t len, const root_table& table, vector p) {
  const uint32_t* w = table.root + len;
  const uint32_t* w_quotient = table.quotient + len;
  for (int32_t start = 0; start < n; start += 2 * len) {
    uint32_t* x = a + start;
    uint32_t* y = x + len;
    for (int32_t j = 0; j < len; j += LANES) {
      vector u = load(x + j);
      vector v = load(y + j);
      forward_butterfly(u, v, load(w + j), load(w_quotient + j), p);
      store(x + j, u);
      store(y + j, v);
    }
  }
}

AVX2_CODE void inverse_level(uint32_t* a, int32_t n, int32_t len, const root_table& table, vector p) {
  const uint32_t* w = table.root + len;
  const uint32_t* w_quotient = table.quotient + len;
  for (int32_t start = 0; start < n; start += 2 * len) {
    uint32_t* x = a + start;
    uint32_t* y = x + len;
    for (int32_t j = 0; j < len; j += LANES) {
      vector u = load(x + j);
      vector v = load(y + j);
      inverse_butterfly(u, v, load(w + j), load(w_quotient + j), p);
      store(x + j, u);
      store(y + j, v);
    }
  }
}

// The levels of len 4, 2 and 1 work inside each group of 8 values. They take
// two groups, A and B, at a time, and before each level rearrange them into
// X and Y so that each lane of X pairs with the same lane of Y:
//   len 4: X = A0-3 B0-3, Y = A4-7 B4-7
//   len 2: per 128-bit half, the low 64 bits of X and Y; Y the high ones
//   len 1: per 128-bit half, the even values of X and Y; Y the odd ones
// Each lane's twiddle is w^j for its position j within its pair's block. Each
// step is undone by its mirror, which the forward transform takes after its
// last level and the inverse one between its levels.
struct group_twiddles {
  vector w4, q4, w2, q2;
};

AVX2_INLINE group_twiddles twiddles_of(const root_table& table) {
  const auto four = [](const uint32_t* values) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values)); };
  const auto two = [](const uint32_t* values) { return static_cast<int64_t>(values[0] | uint64_t{values[1]} << 32); };
  return {_mm256_broadcastsi128_si256(four(table.root + 4)), _mm256_broadcastsi128_si256(four(table.quotient + 4)),
          _mm256_set1_epi64x(two(table.root + 2)), _mm256_set1_epi64x(two(table.quotient + 2))};
}

template <int SELECTOR>
AVX2_INLINE vector shuffle_pairs(vector x, vector y) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), SELECTOR));
}

// A, B to X, Y of the len-4 layout, and the reverse (the same step).
AVX2_INLINE void swap_halves(vector& a, vector& b) {
  const vector x = _mm256_permute2x128_si256(a, b, 0x20);
  b = _mm256_permute2x128_si256(a, b, 0x31);
  a = x;
}

// The len-4 layout to the len-2 one, and the reverse (the same step).
AVX2_INLINE void swap_quarters(vector& x, vector& y) {
  const vector low = _mm256_unpacklo_epi64(x, y);
  y = _mm256_unpackhi_epi64(x, y);
  x = low;
}

AVX2_CODE void forward_group_levels(uint32_t* a, int32_t n, const root_table& table, vector p) {
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    vector x = load(a + g);
    vector y = load(a + g + LANES);
    swap_halves(x, y);
    forward_butterfly(x, y, t.w4, t.q4, p);
    swap_quarters(x, y);
    forward_butterfly(x, y, t.w2, t.q2, p);
    const vector even = shuffle_pairs<0x88>(x, y);  // lanes 0, 2 of each half of x, then of y
    const vector odd = shuffle_pairs<0xDD>(x, y);   // lanes 1, 3
    const vector sum = add_mod(even, odd, p);       // the root of len 1 is 1
    const vector difference = subtract_mod(even, odd, p);
    x = _mm256_unpacklo_epi32(sum, difference);
    y = _mm256_unpackhi_epi32(sum, difference);
    swap_quarters(x, y);
    swap_halves(x, y);
    store(a + g, x);
    store(a + g + LANES, y);
  }
}

AVX2_CODE void inverse_group_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n, const root_table& table,
                                               const prime_constants& c) {
  const vector p = broadcast(c.p);
  const vector p_inverse = broadcast(0 - c.montgomery_factor);
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    vector x = montgomery_multiply(load(a + g), load(factor + g), p, p_inverse);
    vector y = montgomery_multiply(load(a + g + LANES), load(factor + g + LANES), p, p_inverse);
    swap_halves(x, y);
    swap_quarters(x, y);
    const vector even = shuffle_pairs<0x88>(x, y);
    const vector odd = shuffle_pairs<0xDD>(x, y);
    const vector sum = add_mod(even, odd, p);
    const vector difference = subtract_mod(even, odd, p);
    x = _mm256_unpacklo_epi32(sum, difference);
    y = _mm256_unpackhi_epi32(sum, difference);
    inverse_butterfly(x, y, t.w2, t.q2, p);
    swap_quarters(x, y);
    inverse_butterfly(x, y, t.w4, t.q4, p);
    swap_halves(x, y);
    store(a + g, x);
    store(a + g + LANES, y);
  }
}

AVX2_CODE void forward(uint32_t* a, int32_t log, const root_table& roots, uint32_t prime) {
  const int32_t n = int32_t{1} << log;
  const vector p = broadcast(prime);
  for (int32_t len = n / 2; len >= LANES; len /= 2) forward_level(a, n, len, roots, p);
  forward_group_levels(a, n, roots, p);
}

AVX2_CODE void inverse_of_product(uint32_t* a, const uint32_t* factor, int32_t log, const root_table& roots,
                                  const prime_constants& c) {
  const int32_t n = int32_t{1} << log;
  inverse_group_levels_of_product(a, factor, n, roots, c);
  const vector p = broadcast(c.p);
  for (int32_t len = LANES; len < n; len *= 2) inverse_level(a, n, len, roots, p);
}

AVX2_CODE void coefficients(const uint32_t* r0, const uint32_t* r1, int32_t count, uint64_t* coefficients) {
  const vector p0 = _mm256_set1_epi64x(NTT_PRIMES[0]);
  const vector p1 = broadcast(NTT_PRIMES[1]);
  const vector inverse = broadcast(INVERSE_OF_P0);
  const vector inverse_quotient = broadcast(INVERSE_OF_P0_QUOTIENT);
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    const vector low = load(r0 + i);
    const vector t =
        shoup_multiply(_mm256_add_epi32(_mm256_sub_epi32(load(r1 + i), low), p1), inverse, inverse_quotient, p1);
    for (std::ptrdiff_t half = 0; half < 2; ++half) {
      const vector t_half =
          _mm256_cvtepu32_epi64(half == 0 ? _mm256_castsi256_si128(t) : _mm256_extracti128_si256(t, 1));
      const vector low_half =
          _mm256_cvtepu32_epi64(half == 0 ? _mm256_castsi256_si128(low) : _mm256_extracti128_si256(low, 1));
      store(coefficients + i + 4 * half, _mm256_add_epi64(_mm256_mul_epu32(t_half, p0), low_half));
    }
  }
  PORTABLE_KERNEL.coefficients(r0 + i, r1 + i, count - i, coefficients + i);
}

// Eight limbs at a time. Reading one limb takes the eight slots from its
// first on, so a row stops short of the last limb, which the portable loop
// reads; writing likewise puts eight slots a limb, the eighth 0, which the
// next limb overwrites.
AVX2_CODE void read_limbs(const int32_t* slots, int32_t count, uint32_t* limbs) {
  const vector powers = _mm256_setr_epi32(1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 0);
  int32_t i = 0;
  for (; i + LANES < count; i += LANES, slots += ROW_SLOTS) {
    vector terms[LANES];
    for (std::ptrdiff_t j = 0; j < LANES; ++j) terms[j] = _mm256_mullo_epi32(load(slots + j * NTT_LIMB_DIGITS), powers);
    // Horizontal sums: three rounds of pairwise adds leave, per 128-bit half,
    // the partial sums of all eight limbs.
    const vector s01 = _mm256_hadd_epi32(terms[0], terms[1]);
    const vector s23 = _mm256_hadd_epi32(terms[2], terms[3]);
    const vector s45 = _mm256_hadd_epi32(terms[4], terms[5]);
    const vector s67 = _mm256_hadd_epi32(terms[6], terms[7]);
    const vector s0123 = _mm256_hadd_epi32(s01, s23);
    const vector s4567 = _mm256_hadd_epi32(s45, s67);
    const vector low = _mm256_permute2x128_si256(s0123, s4567, 0x20);
    const vector high = _mm256_permute2x128_si256(s0123, s4567, 0x31);
    store(limbs + i, _mm256_add_epi32(low, high));
  }
  PORTABLE_KERNEL.read_limbs(slots, count - i, limbs + i);
}

AVX2_CODE void write_limbs(const uint32_t* limbs, int32_t count, int32_t* slots) {
  // floor(x / 10^4) = floor(x * 3518437209 / 2^45) for x < 2^32;
  // floor(x / 100) = floor(x * 5243 / 2^19) for x < 43690;
  // floor(x / 10) = floor(x * 103 / 2^10) for x < 179.
  const vector by_ten_thousand = _mm256_set1_epi64x(3'518'437'209);
  const vector ten_thousand = _mm256_set1_epi64x(10'000);
  const vector by_hundred = _mm256_set1_epi32(5243);
  const vector hundred = _mm256_set1_epi32(100);
  const vector by_ten = _mm256_set1_epi16(103);
  const vector ten = _mm256_set1_epi16(10);
  int32_t i = 0;
  for (; i + LANES < count; i += LANES, slots += ROW_SLOTS) {
    const vector row = load(limbs + i);
    alignas(32) uint64_t digit_bytes[LANES];  // per limb, d0 to d6 and a 0, one byte each
    for (std::ptrdiff_t half = 0; half < 2; ++half) {
      const vector limb =
          _mm256_cvtepu32_epi64(half == 0 ? _mm256_castsi256_si128(row) : _mm256_extracti128_si256(row, 1));
      // 32-bit lanes: limb % 10^4, limb / 10^4; then 16-bit lanes of two
      // digits each; then bytes of one digit each.
      const vector high4 = _mm256_srli_epi64(_mm256_mul_epu32(limb, by_ten_thousand), 45);
      const vector low4 = _mm256_sub_epi64(limb, _mm256_mul_epu32(high4, ten_thousand));
      const vector fours = _mm256_or_si256(low4, _mm256_slli_epi64(high4, 32));
      const vector high2 = _mm256_srli_epi32(_mm256_mullo_epi32(fours, by_hundred), 19);
      const vector twos =
          _mm256_or_si256(_mm256_sub_epi32(fours, _mm256_mullo_epi32(high2, hundred)), _mm256_slli_epi32(high2, 16));
      const vector high1 = _mm256_srli_epi16(_mm256_mullo_epi16(twos, by_ten), 10);
      store(digit_bytes + 4 * half,
            _mm256_or_si256(_mm256_sub_epi16(twos, _mm256_mullo_epi16(high1, ten)), _mm256_slli_epi16(high1, 8)));
    }
    for (std::ptrdiff_t j = 0; j < LANES; ++j)
      store(slots + j * NTT_LIMB_DIGITS,
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(digit_bytes + j))));
  }
  PORTABLE_KERNEL.write_limbs(limbs + i, count - i, slots);
}

// The portable carry pass: AVX2 has no 64-bit multiplies or conversions to
// double, and the AVX-512 kernel's plan built from 32-bit pieces here took
// 1.12 times as long in all.
uint64_t carry_into_limbs(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs) {
  return PORTABLE_KERNEL.carry_into_limbs(coefficients, count, carry, limbs);
}

}  // namespace
}  // namespace avx2

bool avx2_kernel_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const transform_kernel AVX2_KERNEL = {avx2::forward,    avx2::inverse_of_product, avx2::coefficients,
                                      avx2::read_limbs, avx2::write_limbs,        avx2::carry_into_limbs};
