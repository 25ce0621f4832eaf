// The AVX2 kernel: the portable kernel's loops eight values at a time.
#include "kernel/x86/avx2_kernel.h"

#include <immintrin.h>

#include <array>
#include <cstddef>

#include "kernel/digit_split.h"
#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "kernel/three_prime_join.h"
#include "kernel/wide_limb_split.h"

// The layer of vector_kernel_body.inc. Every function that uses the vector
// instructions carries KERNEL_CODE, so that the compiler emits them here and
// nowhere else.
#define KERNEL_CODE TARGET_FEATURES(AVX2_KERNEL_FEATURES)
#define KERNEL_INLINE KERNEL_CODE __attribute__((always_inline)) inline
#define LEVEL_LOOP_UNROLL
#define VECTOR_OP(name) _mm256_##name

namespace avx2 {
namespace {

using vector = __m256i;

KERNEL_INLINE vector load(const void* from) { return _mm256_loadu_si256(static_cast<const vector*>(from)); }
KERNEL_INLINE void store(void* to, vector v) { _mm256_storeu_si256(static_cast<vector*>(to), v); }
KERNEL_INLINE vector broadcast_64(uint64_t value) { return _mm256_set1_epi64x(static_cast<int64_t>(value)); }
KERNEL_INLINE vector high_halves(vector even, vector odd) {
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}
template <int HALF>
KERNEL_INLINE vector widen_half(vector v) {
  return _mm256_cvtepu32_epi64(HALF == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}
KERNEL_INLINE vector pack_low_halves(vector a, vector b) {
  const vector even_first = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, even_first),
                                   _mm256_permutevar8x32_epi32(b, even_first), 0x20);
}

#include "kernel/x86/x86_vector_layer.inc"

// After the layer it takes.
#include "kernel/vector_kernel_body.inc"

constexpr int32_t ROW_SLOTS = LANES * NTT_LIMB_DIGITS;  // the slots of a row of limbs

// The levels of len 4, 2 and 1 work inside each group of 8 values. They take
// two groups, A and B, at a time, and before each level rearrange them into
// X and Y so that each lane of X pairs with the same lane of Y:
//   len 4: X = A0-3 B0-3, Y = A4-7 B4-7
//   len 2: per 128-bit half, the low 64 bits of X and Y; Y the high ones
//   len 1: per 128-bit half, the even values of X and Y; Y the odd ones
// Each lane's twiddle is w^j for its position j within its pair's block. Each
// step is undone by its mirror, which the inverse transform takes between its
// levels. The forward transform stores its last level's X and Y as they are,
// and the inverse starts from them: the spectrum's order (spectrum_place).
//
// Place p of a block of 16 in bit-reversed order is stored at
// SPECTRUM_PLACES[p], and the 16 values of each half of a block of
// SPECTRUM_BLOCK likewise: X holds places 0, 4, 2, 6, 8, 12, 10, 14, Y the
// odd places after each.
constexpr std::array<int32_t, std::size_t{2}* LANES> SPECTRUM_PLACES = {0, 8,  2, 10, 1, 9,  3, 11,
                                                                        4, 12, 6, 14, 5, 13, 7, 15};

int32_t spectrum_place(int32_t i) { return (i & ~(2 * LANES - 1)) | SPECTRUM_PLACES[i & (2 * LANES - 1)]; }
struct group_twiddles {
  vector w4, q4, w2, q2;
};

KERNEL_INLINE group_twiddles twiddles_of(const root_table& table) {
  const auto four = [](const uint32_t* values) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values)); };
  const auto two = [](const uint32_t* values) { return static_cast<int64_t>(values[0] | uint64_t{values[1]} << 32); };
  return {_mm256_broadcastsi128_si256(four(table.root + 4)), _mm256_broadcastsi128_si256(four(table.quotient + 4)),
          _mm256_set1_epi64x(two(table.root + 2)), _mm256_set1_epi64x(two(table.quotient + 2))};
}

template <int SELECTOR>
KERNEL_INLINE vector shuffle_pairs(vector x, vector y) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), SELECTOR));
}

// A, B to X, Y of the len-4 layout, and the reverse (the same step).
KERNEL_INLINE void swap_halves(vector& a, vector& b) {
  const vector x = _mm256_permute2x128_si256(a, b, 0x20);
  b = _mm256_permute2x128_si256(a, b, 0x31);
  a = x;
}

// The len-4 layout to the len-2 one, and the reverse (the same step).
KERNEL_INLINE void swap_quarters(vector& x, vector& y) {
  const vector low = _mm256_unpacklo_epi64(x, y);
  y = _mm256_unpackhi_epi64(x, y);
  x = low;
}

KERNEL_CODE void forward_group_levels(uint32_t* a, int32_t n, const root_table& table, vector p) {
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    vector x = load(a + g);
    vector y = load(a + g + LANES);
    swap_halves(x, y);
    forward_butterfly(x, y, t.w4, t.q4, p);
    swap_quarters(x, y);
    forward_butterfly(x, y, t.w2, t.q2, p);
    vector sum = shuffle_pairs<0x88>(x, y);         // lanes 0, 2 of each half of x, then of y
    vector difference = shuffle_pairs<0xDD>(x, y);  // lanes 1, 3
    last_forward_butterfly(sum, difference, p);     // the root of len 1 is 1
    store(a + g, sum);
    store(a + g + LANES, difference);
  }
}

KERNEL_CODE void inverse_group_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n,
                                                 const root_table& table, const prime_constants& c) {
  const vector p = broadcast(c.p);
  const vector p_inverse = broadcast(0 - c.montgomery_factor);
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    // The pairs of len 1 as the forward transform left them: the even
    // places, then the odd ones.
    const vector even = montgomery_multiply(load(a + g), load(factor + g), p, p_inverse);
    const vector odd = montgomery_multiply(load(a + g + LANES), load(factor + g + LANES), p, p_inverse);
    // The root of len 1 is 1; the sums go on below 2p, the inverse
    // butterflies taking values below 4p.
    const vector sum = _mm256_add_epi32(even, odd);
    const vector difference = _mm256_add_epi32(_mm256_sub_epi32(even, odd), p);
    vector x = _mm256_unpacklo_epi32(sum, difference);
    vector y = _mm256_unpackhi_epi32(sum, difference);
    inverse_butterfly(x, y, t.w2, t.q2, p);
    swap_quarters(x, y);
    inverse_butterfly(x, y, t.w4, t.q4, p);
    swap_halves(x, y);
    store(a + g, x);
    store(a + g + LANES, y);
  }
}

// The sums of terms[j] for each j < 8, in lane j: three rounds of pairwise
// adds leave, per 128-bit half, the partial sums of all eight.
KERNEL_INLINE vector lane_sums(const vector (&terms)[LANES]) {
  const vector s01 = _mm256_hadd_epi32(terms[0], terms[1]);
  const vector s23 = _mm256_hadd_epi32(terms[2], terms[3]);
  const vector s45 = _mm256_hadd_epi32(terms[4], terms[5]);
  const vector s67 = _mm256_hadd_epi32(terms[6], terms[7]);
  const vector s0123 = _mm256_hadd_epi32(s01, s23);
  const vector s4567 = _mm256_hadd_epi32(s45, s67);
  return _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20), _mm256_permute2x128_si256(s0123, s4567, 0x31));
}

// Eight limbs at a time. Reading one limb takes the eight slots from its
// first on, so a row stops short of the last limb, which the portable loop
// reads; writing likewise puts eight slots a limb, the eighth 0, which the
// next limb overwrites.
KERNEL_CODE void read_limbs(const int32_t* slots, int32_t count, uint32_t* limbs) {
  const vector powers = _mm256_setr_epi32(1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 0);
  int32_t i = 0;
  for (; i + LANES < count; i += LANES, slots += ROW_SLOTS) {
    vector terms[LANES];
    for (std::ptrdiff_t j = 0; j < LANES; ++j) terms[j] = _mm256_mullo_epi32(load(slots + j * NTT_LIMB_DIGITS), powers);
    store(limbs + i, lane_sums(terms));
  }
  PORTABLE_KERNEL.read_limbs(slots, count - i, limbs + i);
}

KERNEL_CODE void write_limbs(const uint32_t* limbs, int32_t count, int32_t* slots) {
  int32_t i = 0;
  for (; i + LANES < count; i += LANES, slots += ROW_SLOTS) {
    const vector row = load(limbs + i);
    alignas(32) uint64_t bytes[LANES];  // per limb, d0 to d6 and a 0, one byte each
    store(bytes, digit_bytes(widen_half<0>(row)));
    store(bytes + LANES / 2, digit_bytes(widen_half<1>(row)));
    for (std::ptrdiff_t j = 0; j < LANES; ++j)
      store(slots + j * NTT_LIMB_DIGITS,
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + j))));
  }
  PORTABLE_KERNEL.write_limbs(limbs + i, count - i, slots);
}

// Eight wide limbs at a time: each limb's low eight digits from one load of
// eight slots, its top two from one of two slots, summed as read_limbs sums.
KERNEL_CODE void read_wide_residues(const int32_t* slots, int32_t count, const three_residue_rows& residues) {
  const vector powers = _mm256_setr_epi32(1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000);
  const vector tens = _mm256_setr_epi32(1, 10, 1, 10, 1, 10, 1, 10);
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES, slots += std::ptrdiff_t{LANES} * LONG_LIMB_DIGITS) {
    vector terms[LANES];
    for (std::ptrdiff_t j = 0; j < LANES; ++j)
      terms[j] = _mm256_mullo_epi32(load(slots + j * LONG_LIMB_DIGITS), powers);
    const vector low8 = lane_sums(terms);
    // Digits 8 and 9 of limbs 0, 1, 4, 5 and of 2, 3, 6, 7, whose pairwise
    // sum puts each limb's in its lane.
    const auto top_two = [slots](std::ptrdiff_t j) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + j * LONG_LIMB_DIGITS + 8));
    };
    const vector pairs_a =
        _mm256_setr_m128i(_mm_unpacklo_epi64(top_two(0), top_two(1)), _mm_unpacklo_epi64(top_two(4), top_two(5)));
    const vector pairs_b =
        _mm256_setr_m128i(_mm_unpacklo_epi64(top_two(2), top_two(3)), _mm_unpacklo_epi64(top_two(6), top_two(7)));
    const vector high2 = _mm256_hadd_epi32(_mm256_mullo_epi32(pairs_a, tens), _mm256_mullo_epi32(pairs_b, tens));
    store_wide_residues(low8, high2, residues, i);
  }
  const three_residue_rows rest = rows_from(residues, i);
  PORTABLE_KERNEL.read_wide_residues(slots, count - i, rest);
}

// Four wide limbs at a time: each limb's low eight digits widened from
// their bytes to eight slots, its top two as one 64-bit store.
KERNEL_CODE void write_wide_limbs(const uint64_t* wide, int32_t count, int32_t* slots) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, slots += std::ptrdiff_t{4} * LONG_LIMB_DIGITS) {
    const wide_parts parts = split_wide(load(wide + i));
    alignas(32) uint64_t bytes[4];  // per limb, its low eight digits, one byte each
    store(bytes, digit_bytes(parts.low8));
    alignas(32) uint64_t top_two[4];  // per limb, digits 8 and 9 as two slots
    store(top_two, top_two_digits(parts.high2));
    for (std::ptrdiff_t j = 0; j < 4; ++j) {
      int32_t* limb_slots = slots + j * LONG_LIMB_DIGITS;
      store(limb_slots, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + j))));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(limb_slots + 8),
                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top_two + j)));
    }
  }
  PORTABLE_KERNEL.write_wide_limbs(wide + i, count - i, slots);
}

// The carry pass is the portable one: AVX2 has no 64-bit multiplies or
// conversions to double to split a coefficient with, and built from 32-bit
// pieces it costs more than the scalar chain (doc/performance.md, Crossovers).
uint64_t carry_into_limbs(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs) {
  return PORTABLE_KERNEL.carry_into_limbs(coefficients, count, carry, limbs);
}

// The shared carry of the long join: its divisions by 10^10 are 64-bit.
KERNEL_CODE uint64_t carry_joined_block(const uint64_t* x01, const uint32_t* t2, int32_t count,
                                        std::span<const uint64_t> addends, uint64_t carry, uint64_t* limbs) {
  return three_prime_join::carry_joined(x01, t2, count, addends, carry, limbs);
}

// Thirty-two digits at a time from the top down: the packs leave the
// slots' fours in the order 0, 2, 4, 6, 1, 3, 5, 7 (by 32-bit lane, four
// slots a lane from the lowest), one permutation puts the fours highest
// first and one shuffle turns each four end for end.
KERNEL_CODE void digits_to_text(const int32_t* slots, int32_t count, char* text) {
  const vector fours_highest_first = _mm256_setr_epi32(7, 3, 6, 2, 5, 1, 4, 0);
  const vector end_for_end = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                              4, 11, 10, 9, 8, 15, 14, 13, 12);
  const vector zero_character = _mm256_set1_epi8('0');
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const int32_t* lowest = slots + (count - i - 32);
    vector eights[4];
    for (std::ptrdiff_t k = 0; k < 4; ++k) eights[k] = load(lowest + 8 * k);
    const vector bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(eights[0], eights[1]), _mm256_packs_epi32(eights[2], eights[3]));
    const vector reversed = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, fours_highest_first), end_for_end);
    store(text + i, _mm256_add_epi8(reversed, zero_character));
  }
  PORTABLE_KERNEL.digits_to_text(slots, count - i, text + i);
}

}  // namespace
}  // namespace avx2

const transform_kernel AVX2_KERNEL = {
    .forward = avx2::forward,
    .spectrum_place = avx2::spectrum_place,
    .inverse_of_product = avx2::inverse_of_product,
    .scale = avx2::scale,
    .join_residues = avx2::join_residues,
    .read_limbs = avx2::read_limbs,
    .write_limbs = avx2::write_limbs,
    .read_wide_residues = avx2::read_wide_residues,
    .write_wide_limbs = avx2::write_wide_limbs,
    .digits_to_text = avx2::digits_to_text,
    .residues_of_wide_limbs = avx2::residues_of_wide_limbs,
    .carry_into_limbs = avx2::carry_into_limbs,
    .add_schoolbook_rows = avx2::add_schoolbook_rows,
    .join_three_and_carry = avx2::join_three_and_carry,
    .forward_columns = avx2::forward_columns,
    .inverse_columns = avx2::inverse_columns,
};
