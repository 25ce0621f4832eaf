// The AVX-512 kernel: the portable kernel's loops sixteen values at a time.
#include "kernel/x86/avx512_kernel.h"

// GCC 12 warns inside its own intrinsic headers, whose unmasked forms pass a
// deliberately undefined vector (`__Y = __Y`) as the ignored merge source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include AVX512_INTRINSICS

#include <algorithm>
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
#define KERNEL_CODE AVX512_TARGET_FEATURES(AVX512_KERNEL_FEATURES)
#define KERNEL_INLINE KERNEL_CODE __attribute__((always_inline)) inline
// Two iterations of the two-level and column loops side by side: one alone
// leaves the vector units waiting on its chains of products (a 2^16-point
// transform pair took 0.87 of the time so on Zen 5).
#define LEVEL_LOOP_UNROLL _Pragma("GCC unroll 2")
#define VECTOR_OP(name) _mm512_##name

namespace avx512 {
namespace {

using vector = __m512i;

KERNEL_INLINE vector load(const void* from) { return _mm512_loadu_si512(from); }
KERNEL_INLINE void store(void* to, vector v) { _mm512_storeu_si512(to, v); }
KERNEL_INLINE vector broadcast_64(uint64_t value) { return _mm512_set1_epi64(static_cast<int64_t>(value)); }
// One masked shuffle: each even lane takes the odd lane above it in `even`,
// each odd lane keeps odd's.
KERNEL_INLINE vector high_halves(vector even, vector odd) {
  return _mm512_mask_shuffle_epi32(odd, 0x5555, even, _MM_PERM_CDAB);
}
template <int HALF>
KERNEL_INLINE vector widen_half(vector v) {
  return _mm512_cvtepu32_epi64(HALF == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1));
}
KERNEL_INLINE vector pack_low_halves(vector a, vector b) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(a)), _mm512_cvtepi64_epi32(b), 1);
}

#include "kernel/x86/x86_vector_layer.inc"

// After the layer it takes.
#include "kernel/vector_kernel_body.inc"

// The levels of len 8, 4, 2 and 1 work inside each group of 16 values. They
// take two groups, A and B, at a time, and before each level rearrange them
// into X and Y so that each lane of X pairs with the same lane of Y: the
// layouts run
//   len 8: X = A0-7 B0-7,                   Y = A8-15 B8-15
//   len 4: X = 128-bit quarters 0, 2 of the last X, then of Y; Y = quarters 1, 3
//   len 2: per quarter, the low halves of X and Y; Y the high halves
//   len 1: per quarter, the even values of X and Y; Y the odd ones
// and each lane's twiddle is w^j for its position j within its pair's block.
// The last level's X and Y are stored as they are, in the spectrum's own
// order (spectrum_place, below); the inverse transform starts from them and
// takes the same steps in reverse.

// The twiddles of the levels inside a group: root and quotient for each lane.
struct group_twiddles {
  vector w8, q8, w4, q4, w2, q2;
};

// values[0 .. 2^k) repeated across the lanes, for k = 3, 2 or 1.
KERNEL_INLINE vector repeated(const uint32_t* values, int32_t count) {
  if (count == 8) return _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values)));
  if (count == 4) return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values)));
  return _mm512_set1_epi64(static_cast<int64_t>(values[0] | uint64_t{values[1]} << 32));
}

KERNEL_INLINE group_twiddles twiddles_of(const root_table& table) {
  return {repeated(table.root + 8, 8),     repeated(table.quotient + 8, 8), repeated(table.root + 4, 4),
          repeated(table.quotient + 4, 4), repeated(table.root + 2, 2),     repeated(table.quotient + 2, 2)};
}

// The layouts, worked out while compiling from the shuffles that make them:
// each lane holds the position (0 to 31: A's values, then B's) of the value it
// carries. The functions copy what the instructions of the same names do to
// the lanes.
using lane_positions = std::array<uint32_t, LANES>;
struct layout {
  lane_positions x, y;
};

// _mm512_shuffle_i64x2: 128-bit quarters selector & 3 and (selector >> 2) & 3
// of a, then (selector >> 4) & 3 and (selector >> 6) & 3 of b.
constexpr lane_positions shuffle_quarters(const lane_positions& a, const lane_positions& b, int selector) {
  lane_positions result{};
  for (int32_t k = 0; k < LANES; ++k) {
    const int32_t quarter = selector >> (2 * (k / 4)) & 3;
    result[k] = (k < 8 ? a : b)[4 * quarter + k % 4];
  }
  return result;
}
// _mm512_unpacklo_epi64 (high = false) and _mm512_unpackhi_epi64: per
// quarter, one 64-bit half of a, then the same half of b.
constexpr lane_positions unpack_halves(const lane_positions& a, const lane_positions& b, bool high) {
  lane_positions result{};
  for (int32_t k = 0; k < LANES; ++k) result[k] = (k % 4 < 2 ? a : b)[k / 4 * 4 + (high ? 2 : 0) + k % 2];
  return result;
}
// _mm512_shuffle_ps: per quarter, lanes selector & 3 and (selector >> 2) & 3
// of a, then (selector >> 4) & 3 and (selector >> 6) & 3 of b.
constexpr lane_positions shuffle_within_quarters(const lane_positions& a, const lane_positions& b, int selector) {
  lane_positions result{};
  for (int32_t k = 0; k < LANES; ++k) result[k] = (k % 4 < 2 ? a : b)[k / 4 * 4 + (selector >> (2 * (k % 4)) & 3)];
  return result;
}

constexpr lane_positions natural(uint32_t first) {
  lane_positions positions{};
  for (int32_t k = 0; k < LANES; ++k) positions[k] = first + k;
  return positions;
}

constexpr layout LEN8 = {shuffle_quarters(natural(0), natural(LANES), 0x44),
                         shuffle_quarters(natural(0), natural(LANES), 0xEE)};
constexpr layout LEN4 = {shuffle_quarters(LEN8.x, LEN8.y, 0x88), shuffle_quarters(LEN8.x, LEN8.y, 0xDD)};
constexpr layout LEN2 = {unpack_halves(LEN4.x, LEN4.y, false), unpack_halves(LEN4.x, LEN4.y, true)};
constexpr layout LEN1 = {shuffle_within_quarters(LEN2.x, LEN2.y, 0x88), shuffle_within_quarters(LEN2.x, LEN2.y, 0xDD)};

// Each level pairs every lane of X with the same lane of Y, len apart.
constexpr bool pairs_len_apart(const layout& level, uint32_t len) {
  for (int32_t k = 0; k < LANES; ++k) {
    if (level.y[k] != level.x[k] + len || level.x[k] % (2 * len) >= len) return false;
  }
  return true;
}
static_assert(pairs_len_apart(LEN8, 8) && pairs_len_apart(LEN4, 4) && pairs_len_apart(LEN2, 2) &&
              pairs_len_apart(LEN1, 1));

// The spectrum's order (spectrum_place): the forward transform stores X and
// Y of the len-1 layout as its last level leaves them, and the inverse
// starts from them. Place p of a block of 32 in bit-reversed order, which
// lane k of X (k < 16) or of Y (k >= 16) holds, is stored at k.
constexpr std::array<int32_t, std::size_t{2} * LANES> spectrum_places() {
  std::array<int32_t, std::size_t{2} * LANES> places{};
  for (int32_t k = 0; k < LANES; ++k) {
    places[LEN1.x[k]] = k;
    places[LEN1.y[k]] = LANES + k;
  }
  return places;
}
constexpr std::array<int32_t, std::size_t{2}* LANES> SPECTRUM_PLACES = spectrum_places();
static_assert(2 * LANES == SPECTRUM_BLOCK);

int32_t spectrum_place(int32_t i) { return (i & ~(2 * LANES - 1)) | SPECTRUM_PLACES[i & (2 * LANES - 1)]; }

// _mm512_permutex2var_epi64 indices that gather the 64-bit lanes of X (y =
// false) or Y of the len-8 layout from X and Y of the len-4 one together.
constexpr std::array<uint64_t, LANES / 2> len4_to_len8(bool y) {
  std::array<uint64_t, LANES / 2> indices{};
  const lane_positions& wanted = y ? LEN8.y : LEN8.x;
  for (size_t k = 0; k < LANES / 2; ++k) {
    for (int32_t lane = 0; lane < LANES; lane += 2) {
      if (LEN4.x[lane] == wanted[2 * k]) indices[k] = lane / 2;
      if (LEN4.y[lane] == wanted[2 * k]) indices[k] = LANES / 2 + lane / 2;
    }
  }
  return indices;
}

alignas(64) constexpr std::array<uint64_t, LANES / 2> LEN4_TO_LEN8_X = len4_to_len8(false);
alignas(64) constexpr std::array<uint64_t, LANES / 2> LEN4_TO_LEN8_Y = len4_to_len8(true);

// The len-4 to len-8 gather gives the len-8 layout's 64-bit lanes.
constexpr bool round_trip_is_identity() {
  for (size_t k = 0; k < LANES / 2; ++k) {
    const auto from = [](uint64_t index) { return index < LANES / 2 ? LEN4.x[2 * index] : LEN4.y[2 * index - LANES]; };
    if (from(LEN4_TO_LEN8_X[k]) != LEN8.x[2 * k] || from(LEN4_TO_LEN8_Y[k]) != LEN8.y[2 * k]) return false;
  }
  return true;
}
static_assert(round_trip_is_identity());

template <int SELECTOR>
KERNEL_INLINE vector shuffle_pairs(vector x, vector y) {
  return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(x), _mm512_castsi512_ps(y), SELECTOR));
}

KERNEL_CODE void forward_group_levels(uint32_t* a, int32_t n, const root_table& table, vector p) {
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    const vector a_group = load(a + g);
    const vector b_group = load(a + g + LANES);
    vector x = _mm512_shuffle_i64x2(a_group, b_group, 0x44);
    vector y = _mm512_shuffle_i64x2(a_group, b_group, 0xEE);
    forward_butterfly(x, y, t.w8, t.q8, p);
    vector x4 = _mm512_shuffle_i64x2(x, y, 0x88);
    vector y4 = _mm512_shuffle_i64x2(x, y, 0xDD);
    forward_butterfly(x4, y4, t.w4, t.q4, p);
    vector x2 = _mm512_unpacklo_epi64(x4, y4);
    vector y2 = _mm512_unpackhi_epi64(x4, y4);
    forward_butterfly(x2, y2, t.w2, t.q2, p);
    vector sum = shuffle_pairs<0x88>(x2, y2);         // lanes 0, 2 of each quarter of x2, then of y2
    vector difference = shuffle_pairs<0xDD>(x2, y2);  // lanes 1, 3
    last_forward_butterfly(sum, difference, p);       // the root of len 1 is 1
    store(a + g, sum);
    store(a + g + LANES, difference);
  }
}

KERNEL_CODE void inverse_group_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n,
                                                 const root_table& table, const prime_constants& c) {
  const vector p = broadcast(c.p);
  const vector p_inverse = broadcast(0 - c.montgomery_factor);
  const group_twiddles t = twiddles_of(table);
  const vector len4_to_len8_x = _mm512_load_si512(LEN4_TO_LEN8_X.data());
  const vector len4_to_len8_y = _mm512_load_si512(LEN4_TO_LEN8_Y.data());
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    // X and Y of the len-1 layout, as the forward transform left them.
    const vector x1 = montgomery_multiply(load(a + g), load(factor + g), p, p_inverse);
    const vector y1 = montgomery_multiply(load(a + g + LANES), load(factor + g + LANES), p, p_inverse);
    // The root of len 1 is 1; the sums go on below 2p, the inverse
    // butterflies taking values below 4p.
    const vector sum = _mm512_add_epi32(x1, y1);
    const vector difference = _mm512_add_epi32(_mm512_sub_epi32(x1, y1), p);
    vector x2 = _mm512_unpacklo_epi32(sum, difference);
    vector y2 = _mm512_unpackhi_epi32(sum, difference);
    inverse_butterfly(x2, y2, t.w2, t.q2, p);
    vector x4 = _mm512_unpacklo_epi64(x2, y2);
    vector y4 = _mm512_unpackhi_epi64(x2, y2);
    inverse_butterfly(x4, y4, t.w4, t.q4, p);
    vector x = _mm512_permutex2var_epi64(x4, len4_to_len8_x, y4);
    vector y = _mm512_permutex2var_epi64(x4, len4_to_len8_y, y4);
    inverse_butterfly(x, y, t.w8, t.q8, p);
    store(a + g, _mm512_shuffle_i64x2(x, y, 0x44));
    store(a + g + LANES, _mm512_shuffle_i64x2(x, y, 0xEE));
  }
}

// 16 limbs at a time, 112 slots. The digits' low bytes are packed and then
// spread out to eight bytes a limb (the eighth 0), which multiply-adds turn
// into the limbs.
constexpr int32_t ROW_SLOTS = LANES * NTT_LIMB_DIGITS;

// Byte k of a limb row's eight-byte layout, for limb j = k / 8 and digit
// d = k % 8, is byte 7j + d of the packed digits (d < 7).
constexpr std::array<uint8_t, 128> spread_indices() {
  std::array<uint8_t, 128> indices{};
  for (int32_t k = 0; k < 128; ++k) indices[k] = static_cast<uint8_t>(k % 8 < 7 ? (k / 8) * 7 + k % 8 : 0);
  return indices;
}
// The reverse: packed byte k, for k < 112, is byte 8j + d of the layout.
constexpr std::array<uint8_t, 128> pack_indices() {
  std::array<uint8_t, 128> indices{};
  for (int32_t k = 0; k < ROW_SLOTS; ++k) indices[k] = static_cast<uint8_t>(k / 7 * 8 + k % 7);
  return indices;
}
alignas(64) constexpr std::array<uint8_t, 128> SPREAD = spread_indices();
alignas(64) constexpr std::array<uint8_t, 128> PACK = pack_indices();
constexpr __mmask64 ALL_BUT_EVERY_EIGHTH_BYTE = 0x7F7F7F7F7F7F7F7F;

// Four 16-byte pieces as one vector.
KERNEL_INLINE vector join(const __m128i* four) {
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(four[0]), four[1], 1);
  const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(four[2]), four[3], 1);
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

KERNEL_CODE void read_limbs(const int32_t* slots, int32_t count, uint32_t* limbs) {
  const vector spread_low = _mm512_load_si512(SPREAD.data());
  const vector spread_high = _mm512_load_si512(SPREAD.data() + 64);
  const vector tens = _mm512_set1_epi16(10 << 8 | 1);
  const vector hundreds = _mm512_set1_epi32(100 << 16 | 1);
  const vector low_32_bits = _mm512_set1_epi64(0xFFFFFFFF);
  const vector ten_thousand = _mm512_set1_epi64(10'000);
  const vector even_lanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES, slots += ROW_SLOTS) {
    __m128i packed[NTT_LIMB_DIGITS + 1];
    for (std::ptrdiff_t k = 0; k < NTT_LIMB_DIGITS; ++k)
      packed[k] = _mm512_cvtepi32_epi8(_mm512_loadu_si512(slots + k * LANES));
    packed[NTT_LIMB_DIGITS] = _mm_setzero_si128();
    const vector first = join(packed);
    const vector second = join(packed + 4);
    vector limb_pairs[2];
    for (std::ptrdiff_t half = 0; half < 2; ++half) {
      const vector digits = _mm512_maskz_permutex2var_epi8(ALL_BUT_EVERY_EIGHTH_BYTE, first,
                                                           half == 0 ? spread_low : spread_high, second);
      // Per 64-bit lane: d0 + 10 d1 + 100 (d2 + 10 d3) and d4 + 10 d5 + 100 d6.
      const vector halves = _mm512_madd_epi16(_mm512_maddubs_epi16(digits, tens), hundreds);
      limb_pairs[half] = _mm512_add_epi64(_mm512_and_si512(halves, low_32_bits),
                                          _mm512_mul_epu32(_mm512_srli_epi64(halves, 32), ten_thousand));
    }
    store(limbs + i, _mm512_permutex2var_epi32(limb_pairs[0], even_lanes, limb_pairs[1]));
  }
  PORTABLE_KERNEL.read_limbs(slots, count - i, limbs + i);
}

KERNEL_CODE void write_limbs(const uint32_t* limbs, int32_t count, int32_t* slots) {
  const vector pack_first = _mm512_load_si512(PACK.data());
  const vector pack_second = _mm512_load_si512(PACK.data() + 64);
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES, slots += ROW_SLOTS) {
    const vector row = load(limbs + i);
    const vector bytes[2] = {digit_bytes(widen_half<0>(row)), digit_bytes(widen_half<1>(row))};
    const vector packed[2] = {_mm512_permutex2var_epi8(bytes[0], pack_first, bytes[1]),
                              _mm512_permutex2var_epi8(bytes[0], pack_second, bytes[1])};
    const __m128i sixteens[NTT_LIMB_DIGITS] = {
        _mm512_castsi512_si128(packed[0]),       _mm512_extracti32x4_epi32(packed[0], 1),
        _mm512_extracti32x4_epi32(packed[0], 2), _mm512_extracti32x4_epi32(packed[0], 3),
        _mm512_castsi512_si128(packed[1]),       _mm512_extracti32x4_epi32(packed[1], 1),
        _mm512_extracti32x4_epi32(packed[1], 2)};
    for (std::ptrdiff_t k = 0; k < NTT_LIMB_DIGITS; ++k)
      _mm512_storeu_si512(slots + k * LANES, _mm512_cvtepu8_epi32(sixteens[k]));
  }
  PORTABLE_KERNEL.write_limbs(limbs + i, count - i, slots);
}

// Wide limbs, sixteen at a time in two halves of eight, 80 slots a half.
// A half's digits are packed to bytes; one byte permutation spreads each
// limb's low eight digits over its 64-bit lane and another puts its top two
// in the lane's first two bytes, and multiply-adds sum them.
constexpr int32_t WIDE_HALF_SLOTS = 8 * LONG_LIMB_DIGITS;

// Byte k of the low-digit layout, limb j = k / 8, digit k % 8, is packed
// byte 10j + k % 8; of the top-digit layout, bytes 8j and 8j + 1 are packed
// bytes 10j + 8 and 10j + 9, and the rest 0 (by the mask).
constexpr std::array<uint8_t, 64> wide_spread_low() {
  std::array<uint8_t, 64> indices{};
  for (int32_t k = 0; k < 64; ++k) indices[k] = static_cast<uint8_t>(k / 8 * LONG_LIMB_DIGITS + k % 8);
  return indices;
}
constexpr std::array<uint8_t, 64> wide_spread_high() {
  std::array<uint8_t, 64> indices{};
  for (int32_t k = 0; k < 64; ++k)
    indices[k] = static_cast<uint8_t>(k % 8 < 2 ? k / 8 * LONG_LIMB_DIGITS + 8 + k % 8 : 0);
  return indices;
}
alignas(64) constexpr std::array<uint8_t, 64> WIDE_SPREAD_LOW = wide_spread_low();
alignas(64) constexpr std::array<uint8_t, 64> WIDE_SPREAD_HIGH = wide_spread_high();
constexpr __mmask64 FIRST_TWO_BYTES_OF_EACH_LANE = 0x0303030303030303;

// The packs of two halves leave, per 128-bit quarter q, limbs 2q and 2q + 1
// of the first half, then those of the second (limbs 8 + 2q, 9 + 2q); this
// gathers the limbs back in order.
constexpr std::array<uint32_t, LANES> wide_pack_order() {
  std::array<uint32_t, LANES> indices{};
  for (int32_t limb = 0; limb < LANES; ++limb) {
    const int32_t half = limb / 8;
    const int32_t within = limb % 8;
    indices[limb] = static_cast<uint32_t>(within / 2 * 4 + half * 2 + within % 2);
  }
  return indices;
}
alignas(64) constexpr std::array<uint32_t, LANES> WIDE_PACK_ORDER = wide_pack_order();

// One half's 80 digits as bytes: the first 64 in one vector, the last 16 at
// the start of another.
struct packed_digits {
  vector first;
  vector last;
};

KERNEL_INLINE packed_digits pack_wide_half(const int32_t* slots) {
  __m128i packed[4];
  for (std::ptrdiff_t k = 0; k < 4; ++k) packed[k] = _mm512_cvtepi32_epi8(_mm512_loadu_si512(slots + k * LANES));
  return {join(packed),
          _mm512_castsi128_si512(_mm512_cvtepi32_epi8(_mm512_loadu_si512(slots + std::ptrdiff_t{4} * LANES)))};
}

KERNEL_CODE void read_wide_residues(const int32_t* slots, int32_t count, const three_residue_rows& residues) {
  const vector spread_low = _mm512_load_si512(WIDE_SPREAD_LOW.data());
  const vector spread_high = _mm512_load_si512(WIDE_SPREAD_HIGH.data());
  const vector pack_order = _mm512_load_si512(WIDE_PACK_ORDER.data());
  const vector tens = _mm512_set1_epi16(10 << 8 | 1);
  const vector hundreds = _mm512_set1_epi32(100 << 16 | 1);
  const vector ten_thousands = _mm512_set1_epi32(10'000 << 16 | 1);
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES, slots += std::ptrdiff_t{2} * WIDE_HALF_SLOTS) {
    vector low_fours[2];  // per 64-bit lane: digits 0 to 3 and 4 to 7 of a limb, as two 32-bit values
    vector high_twos[2];  // per 64-bit lane: digits 8 and 9 as one 32-bit value, and 0
    for (std::ptrdiff_t half = 0; half < 2; ++half) {
      const packed_digits digits = pack_wide_half(slots + half * WIDE_HALF_SLOTS);
      const vector low = _mm512_permutex2var_epi8(digits.first, spread_low, digits.last);
      const vector high =
          _mm512_maskz_permutex2var_epi8(FIRST_TWO_BYTES_OF_EACH_LANE, digits.first, spread_high, digits.last);
      low_fours[half] = _mm512_madd_epi16(_mm512_maddubs_epi16(low, tens), hundreds);
      high_twos[half] = _mm512_madd_epi16(_mm512_maddubs_epi16(high, tens), hundreds);
    }
    // Each part is below 10^4, so it packs to 16 bits, and one more
    // multiply-add joins a limb's two fours.
    const vector low8 = _mm512_madd_epi16(_mm512_packus_epi32(low_fours[0], low_fours[1]), ten_thousands);
    const vector high2 = _mm512_madd_epi16(_mm512_packus_epi32(high_twos[0], high_twos[1]), ten_thousands);
    store_wide_residues(_mm512_permutexvar_epi32(pack_order, low8), _mm512_permutexvar_epi32(pack_order, high2),
                        residues, i);
  }
  const three_residue_rows rest = rows_from(residues, i);
  PORTABLE_KERNEL.read_wide_residues(slots, count - i, rest);
}

// Output byte k of eight limbs' 80 digits, limb j = k / 10 and digit
// d = k % 10: byte 8j + d of the low digits' bytes for d < 8, else byte
// 8j + 4 (d - 8) of the top digits' lanes (64 on: the second source).
constexpr std::array<uint8_t, 128> wide_pack() {
  std::array<uint8_t, 128> indices{};
  for (int32_t k = 0; k < WIDE_HALF_SLOTS; ++k) {
    const int32_t limb = k / LONG_LIMB_DIGITS;
    const int32_t digit = k % LONG_LIMB_DIGITS;
    indices[k] = static_cast<uint8_t>(digit < 8 ? 8 * limb + digit : 64 + 8 * limb + 4 * (digit - 8));
  }
  return indices;
}
alignas(64) constexpr std::array<uint8_t, 128> WIDE_PACK = wide_pack();

KERNEL_CODE void write_wide_limbs(const uint64_t* wide, int32_t count, int32_t* slots) {
  const vector pack_first = _mm512_load_si512(WIDE_PACK.data());
  const vector pack_last = _mm512_load_si512(WIDE_PACK.data() + 64);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8, slots += WIDE_HALF_SLOTS) {
    const wide_parts parts = split_wide(_mm512_loadu_si512(wide + i));
    const vector low = digit_bytes(parts.low8);
    const vector high = top_two_digits(parts.high2);
    const vector first = _mm512_permutex2var_epi8(low, pack_first, high);
    const vector last = _mm512_permutex2var_epi8(low, pack_last, high);
    const __m128i sixteens[5] = {_mm512_castsi512_si128(first), _mm512_extracti32x4_epi32(first, 1),
                                 _mm512_extracti32x4_epi32(first, 2), _mm512_extracti32x4_epi32(first, 3),
                                 _mm512_castsi512_si128(last)};
    for (std::ptrdiff_t k = 0; k < 5; ++k) _mm512_storeu_si512(slots + k * LANES, _mm512_cvtepu8_epi32(sixteens[k]));
  }
  PORTABLE_KERNEL.write_wide_limbs(wide + i, count - i, slots);
}

// Eight 64-bit lanes split by BASE (NTT_LIMB_BASE or LONG_LIMB_BASE):
// quotient and remainder, for values below 2^63. The quotient estimate from
// double precision is within one of the true one (its relative error is
// near 2^-52 and the quotient is below 2^41), and the remainder puts it
// right.
struct quotient_and_remainder {
  vector quotient;
  vector remainder;
};

template <uint64_t BASE>
KERNEL_INLINE quotient_and_remainder divide_by(vector value) {
  const vector base = _mm512_set1_epi64(static_cast<int64_t>(BASE));
  const __m512d reciprocal = _mm512_set1_pd(1.0 / static_cast<double>(BASE));
  vector quotient = _mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(value), reciprocal));
  vector remainder = _mm512_sub_epi64(value, _mm512_mullo_epi64(quotient, base));  // in [-base, 2 base)
  const __mmask8 below = _mm512_cmplt_epi64_mask(remainder, _mm512_setzero_si512());
  const __mmask8 above = _mm512_cmpge_epi64_mask(remainder, base);
  const vector one = _mm512_set1_epi64(1);
  quotient = _mm512_mask_sub_epi64(_mm512_mask_add_epi64(quotient, above, quotient, one), below, quotient, one);
  remainder = _mm512_mask_add_epi64(_mm512_mask_sub_epi64(remainder, above, remainder, base), below, remainder, base);
  return {quotient, remainder};
}

// The rare row where a lane's sum lands within 2 of a multiple of BASE, so
// that the small carries taken from the sums alone can be wrong: its sums,
// with the carry from the row before (lane 7 of last_small_carry), are
// carried one limb at a time into `limbs`. Returns the carry into the next
// row, in every lane.
template <uint64_t BASE>
KERNEL_CODE vector carry_row_limb_by_limb(vector sum, vector last_small_carry, vector& limbs) {
  alignas(64) uint64_t sums[8];
  _mm512_store_si512(sums, sum);
  alignas(64) uint64_t carried[8];
  _mm512_store_si512(carried, last_small_carry);
  uint64_t carry = carried[7];
  for (uint64_t& value : sums) {
    value += carry;
    carry = value / BASE;
    value -= carry * BASE;
  }
  limbs = _mm512_load_si512(sums);
  return _mm512_set1_epi64(static_cast<int64_t>(carry));
}

// A row's limbs from its parts: limb i of the row takes low_i +
// middle_(i-1) + high_(i-2), the parts before the row coming from the row
// before, and what the limb before carried. Each sum is below 2.02 BASE
// (high below 0.02 BASE), so what it carries on is 0, 1 or 2: taken lane by
// lane from the sum alone and shifted on one lane, it only differs from the
// true carry where a sum lands within 2 of a multiple of BASE, and such a
// row (rare) is carried one limb at a time instead. Keeps the row's parts
// and small carries in `last` for the next row.
struct row_parts {
  vector middle;
  vector high;
  vector small_carry;  // in lane 7
};

template <uint64_t BASE>
KERNEL_INLINE vector carried_row(vector low, vector middle, vector high, row_parts& last) {
  const vector base = _mm512_set1_epi64(static_cast<int64_t>(BASE));
  const vector twice_base = _mm512_set1_epi64(static_cast<int64_t>(2 * BASE));
  const vector one = _mm512_set1_epi64(1);
  const vector sum = _mm512_add_epi64(_mm512_add_epi64(low, _mm512_alignr_epi64(middle, last.middle, 7)),
                                      _mm512_alignr_epi64(high, last.high, 6));
  const __mmask8 once = _mm512_cmpge_epu64_mask(sum, base);
  const __mmask8 twice = _mm512_cmpge_epu64_mask(sum, twice_base);
  const vector small_carry = _mm512_add_epi64(_mm512_maskz_mov_epi64(once, one), _mm512_maskz_mov_epi64(twice, one));
  const vector rest = _mm512_sub_epi64(sum, _mm512_mullo_epi64(small_carry, base));
  vector limb = _mm512_add_epi64(rest, _mm512_alignr_epi64(small_carry, last.small_carry, 7));
  if (_mm512_cmpge_epu64_mask(limb, base) == 0) {
    last.small_carry = small_carry;
  } else {
    last.small_carry = carry_row_limb_by_limb<BASE>(sum, last.small_carry, limb);
  }
  last.middle = middle;
  last.high = high;
  return limb;
}

// What the rows leave for the limb after them: the parts past the last row
// and its small carry, as one carry.
template <uint64_t BASE>
KERNEL_CODE uint64_t carry_after(const row_parts& last) {
  alignas(64) uint64_t middle[8];
  alignas(64) uint64_t high[8];
  alignas(64) uint64_t small[8];
  _mm512_store_si512(middle, last.middle);
  _mm512_store_si512(high, last.high);
  _mm512_store_si512(small, last.small_carry);
  return middle[7] + high[6] + high[7] * BASE + small[7];
}

// Eight coefficients at a time. Each is split into three limb-sized parts,
// c = high * B^2 + middle * B + low (B = NTT_LIMB_BASE), and the row's
// limbs are carried from them (carried_row); high is below 2^63 / B^2 <
// 0.01 B.
KERNEL_CODE uint64_t carry_into_limbs(const uint64_t* coefficients, int32_t count, uint64_t carry, uint32_t* limbs) {
  row_parts last = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    vector row = _mm512_loadu_si512(coefficients + i);
    // The carry in joins the first coefficient (below 2^63 + 2^41).
    if (i == 0) row = _mm512_mask_add_epi64(row, 1, row, _mm512_set1_epi64(static_cast<int64_t>(carry)));
    const quotient_and_remainder first = divide_by<NTT_LIMB_BASE>(row);
    const quotient_and_remainder second = divide_by<NTT_LIMB_BASE>(first.quotient);
    const vector limb = carried_row<NTT_LIMB_BASE>(first.remainder, second.remainder, second.quotient, last);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(limbs + i), _mm512_cvtepi64_epi32(limb));
  }
  if (i > 0) carry = carry_after<NTT_LIMB_BASE>(last);
  return PORTABLE_KERNEL.carry_into_limbs(coefficients + i, count - i, carry, limbs + i);
}

// The addends of the row of coefficients i .. i + 7, 0 past the last. The
// row that the addends end in takes a copy: a masked load would read past
// them, and a load whose lanes are all masked off may still touch a page
// that is not there yet, which costs far more than the copy.
KERNEL_INLINE vector addends_of_row(std::span<const uint64_t> addends, int32_t i) {
  const auto remaining = static_cast<int32_t>(addends.size()) - i;
  if (remaining >= 8) return _mm512_loadu_si512(addends.data() + i);
  if (remaining <= 0) return _mm512_setzero_si512();
  alignas(64) uint64_t last[8] = {};
  std::copy(addends.data() + i, addends.data() + addends.size(), last);
  return _mm512_load_si512(last);
}

// The long join's carry, eight coefficients c = x01 + p0 * p1 * t2 at a
// time, each with its addend: split as carry_joined splits it
// (three_prime_join.h), c = upper * B + low with B = LONG_LIMB_BASE, and
// upper = high * B + middle, by divisions in double precision, and the rows
// carried from the parts (carried_row; high is below 2^57 / B < 0.02 B).
// The carry in stands in for the parts of the row before the first. The
// last count % 8 coefficients take the shared carry.
KERNEL_CODE uint64_t carry_joined_block(const uint64_t* x01, const uint32_t* t2, int32_t count,
                                        std::span<const uint64_t> addends, uint64_t carry, uint64_t* limbs) {
  using namespace three_prime_join;
  const auto addend_count = static_cast<int32_t>(addends.size());
  const vector p01_low = _mm512_set1_epi64(static_cast<int64_t>(P01_LOW));
  const vector p01_high = _mm512_set1_epi64(static_cast<int64_t>(P01_HIGH));
  row_parts last = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  // The carry in: what limb 0 takes beside its low part, and limb 1 beside
  // its own and limb 0's.
  last.middle = _mm512_mask_set1_epi64(last.middle, 0x80, static_cast<int64_t>(carry % B));
  last.high = _mm512_mask_set1_epi64(last.high, 0x80, static_cast<int64_t>(carry / B));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const vector t = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t2 + i)));
    const vector first = _mm512_add_epi64(_mm512_add_epi64(_mm512_loadu_si512(x01 + i), addends_of_row(addends, i)),
                                          _mm512_mullo_epi64(t, p01_low));  // below 2^63
    const quotient_and_remainder split_first = divide_by<B>(first);
    const vector upper = _mm512_add_epi64(split_first.quotient, _mm512_mul_epu32(t, p01_high));
    const quotient_and_remainder split_upper = divide_by<B>(upper);
    _mm512_storeu_si512(limbs + i,
                        carried_row<B>(split_first.remainder, split_upper.remainder, split_upper.quotient, last));
  }
  if (i > 0) carry = carry_after<B>(last);
  return carry_joined(x01 + i, t2 + i, count - i, addends.subspan(std::min(i, addend_count)), carry, limbs + i);
}

// Sixty-four digits at a time from the top down: each sixteen slots turned
// end for end by one permutation and narrowed to bytes, the highest sixteen
// first.
KERNEL_CODE void digits_to_text(const int32_t* slots, int32_t count, char* text) {
  const vector end_for_end = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i zero_character = _mm_set1_epi8('0');
  int32_t i = 0;
  for (; i + 4 * LANES <= count; i += 4 * LANES) {
    const int32_t* lowest = slots + (count - i - 4 * LANES);
    for (std::ptrdiff_t k = 0; k < 4; ++k) {
      const vector sixteen = _mm512_permutexvar_epi32(end_for_end, load(lowest + LANES * (3 - k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i + LANES * k),
                       _mm_add_epi8(_mm512_cvtepi32_epi8(sixteen), zero_character));
    }
  }
  PORTABLE_KERNEL.digits_to_text(slots, count - i, text + i);
}

}  // namespace
}  // namespace avx512

const transform_kernel AVX512_KERNEL = {
    .forward = avx512::forward,
    .spectrum_place = avx512::spectrum_place,
    .inverse_of_product = avx512::inverse_of_product,
    .scale = avx512::scale,
    .join_residues = avx512::join_residues,
    .read_limbs = avx512::read_limbs,
    .write_limbs = avx512::write_limbs,
    .read_wide_residues = avx512::read_wide_residues,
    .write_wide_limbs = avx512::write_wide_limbs,
    .digits_to_text = avx512::digits_to_text,
    .residues_of_wide_limbs = avx512::residues_of_wide_limbs,
    .carry_into_limbs = avx512::carry_into_limbs,
    .add_schoolbook_rows = avx512::add_schoolbook_rows,
    .join_three_and_carry = avx512::join_three_and_carry,
    .forward_columns = avx512::forward_columns,
    .inverse_columns = avx512::inverse_columns,
};
