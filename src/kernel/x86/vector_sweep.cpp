#include "kernel/x86/vector_sweep.h"

// GCC 12 warns inside its own intrinsic headers, whose unmasked forms pass a
// deliberately undefined vector (`__Y = __Y`) as the ignored merge source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include AVX512_INTRINSICS

#include <cassert>
#include <cstddef>
#include <cstring>

// Every function that uses the vector instructions carries this attribute, so
// that the compiler emits them here and nowhere else: inline functions from
// headers stay baseline code even when they are called from this file.
#define VECTOR_CODE AVX512_TARGET_FEATURES(VECTOR_SWEEP_FEATURES)
#define VECTOR_INLINE VECTOR_CODE __attribute__((always_inline)) inline

namespace {

constexpr int32_t STAGES = VECTOR_SWEEP_FACTORS;
constexpr int32_t WINDOW_LIMBS = 8;  // limbs of each segment the window keeps in registers
constexpr int32_t ROW_DIGITS = VECTOR_ROW_DIGITS;
constexpr uint64_t LOW_52_BITS = (uint64_t{1} << 52) - 1;

static_assert(VECTOR_SEGMENTS == 8 && VECTOR_LIMB_DIGITS == 8, "a limb of every segment fills one 512-bit vector");

// Every factor but the last of a sweep is applied with a quotient that may
// come out one short, which leaves its limbs in [0, 2 * 10^8) instead of
// [0, 10^8): one multiply fewer per limb and factor. The value the limbs and
// carries stand for stays exact, and the last factor reduces every limb fully.
//
// The short quotient of an accumulator acc < 2^52 is q' = hi52(acc * SHORT_MAGIC)
// with SHORT_MAGIC = floor(2^52 / 10^8). Since 2^52 / 10^8 - SHORT_MAGIC < 1,
// acc / 10^8 - 1 < acc * SHORT_MAGIC / 2^52 <= acc / 10^8, so q' is q or
// q - 1 for the true quotient q, and acc - q' * 10^8 < 2 * 10^8. Its carry q'
// is at most 2M for a factor M: with limb <= 2 * 10^8 - 1 and carry <= 2M,
// acc <= 2M * 10^8 + M, so q <= 2M while M < 10^8.
constexpr uint64_t SHORT_MAGIC = (uint64_t{1} << 52) / VECTOR_LIMB_BASE;
static_assert(VECTOR_MAX_FACTOR * (2 * VECTOR_LIMB_BASE + 1) <= LOW_52_BITS, "every accumulator stays below 2^52");

// The exact quotient of acc < 2^52 by 10^8 is hi52(acc * QUOTIENT_MAGIC) >> 26,
// that is floor(acc * QUOTIENT_MAGIC / 2^78), with QUOTIENT_MAGIC =
// ceil(2^78 / 10^8) < 2^52. Writing QUOTIENT_MAGIC * 10^8 = 2^78 + e,
// acc * QUOTIENT_MAGIC / 2^78 = acc / 10^8 + acc * e / (10^8 * 2^78), and the
// floor is exact while acc * e < 2^78, which holds for every acc < 2^52.
__extension__ using uint128 = unsigned __int128;
constexpr uint64_t QUOTIENT_MAGIC = static_cast<uint64_t>((uint128{1} << 78) / VECTOR_LIMB_BASE + 1);
constexpr int QUOTIENT_SHIFT = 26;
static_assert(QUOTIENT_MAGIC < (uint64_t{1} << 52));
static_assert(uint128{QUOTIENT_MAGIC} * VECTOR_LIMB_BASE - (uint128{1} << 78) < (uint64_t{1} << 26),
              "e < 2^26, so acc * e < 2^78 for every acc < 2^52");

// lo52(q * (2^52 - 10^8)) = 2^52 - q * 10^8 for 0 < q * 10^8 < 2^52, so adding
// it to acc leaves acc - q * 10^8 in the low 52 bits, with bit 52 set when
// q > 0. That stray bit is harmless: the IFMA multiplies that read a limb read
// only its low 52 bits, and the digit split clears it first.
constexpr uint64_t MINUS_LIMB_BASE = (uint64_t{1} << 52) - VECTOR_LIMB_BASE;

// The qword of every 8 digit bytes is parsed as x = lo + hi * 2^32 with lo and
// hi below 10^4; lo52(hi * PARSE_JOIN) = 2^52 + hi * 10^4 - hi * 2^32 for
// hi > 0, so x + lo52(hi * PARSE_JOIN) is lo + hi * 10^4 (plus the stray 2^52).
constexpr uint64_t PARSE_JOIN = (uint64_t{1} << 52) - (uint64_t{1} << 32) + 10'000;

// The split of a limb L < 10^8: q = hi52(L * SPLIT_MAGIC) = floor(L / 10^4),
// exact because SPLIT_MAGIC * 10^4 - 2^52 = 9504 and L * 9504 < 2^52; then
// L + q * (2^32 - 10^4) is (L mod 10^4) + q * 2^32, one half per dword.
constexpr uint64_t SPLIT_MAGIC = (uint64_t{1} << 52) / 10'000 + 1;
constexpr uint64_t SPLIT_JOIN = (uint64_t{1} << 32) - 10'000;
static_assert(SPLIT_MAGIC * 10'000 - (uint64_t{1} << 52) == 9504);

// Byte patterns for the byte permutes, built once at compile time.
struct byte_pattern {
  alignas(64) uint8_t bytes[64];
};

// Byte i is 4 * (i mod 32): the low bytes of the 32 dwords of two registers.
constexpr byte_pattern low_byte_of_each_dword() {
  byte_pattern pattern{};
  for (int32_t i = 0; i < 64; ++i) pattern.bytes[i] = static_cast<uint8_t>(4 * (i % 32));
  return pattern;
}

// Each dword's low word twice.
constexpr byte_pattern low_word_twice() {
  byte_pattern pattern{};
  for (int32_t i = 0; i < 64; ++i) pattern.bytes[i] = static_cast<uint8_t>(i / 4 * 4 % 16 + i % 2);
  return pattern;
}

// Byte 4d of the result is byte 16q + d of the source, for d < 16: the digit
// bytes of lanes 2q and 2q + 1, one per dword.
constexpr byte_pattern spread_lane_pair(int32_t q) {
  byte_pattern pattern{};
  for (int32_t i = 0; i < 64; i += 4) pattern.bytes[i] = static_cast<uint8_t>(16 * q + i / 4);
  return pattern;
}

constexpr byte_pattern LOW_BYTE_OF_EACH_DWORD = low_byte_of_each_dword();
constexpr byte_pattern LOW_WORD_TWICE = low_word_twice();
constexpr byte_pattern SPREAD_LANE_PAIR[4] = {spread_lane_pair(0), spread_lane_pair(1), spread_lane_pair(2),
                                              spread_lane_pair(3)};

VECTOR_INLINE __m512i load_pattern(const byte_pattern& pattern) { return _mm512_load_si512(pattern.bytes); }

// The addresses of limb `limb` in the eight segments of `segment` slots each
// from `slots` on.
struct segment_rows {
  int32_t* row[VECTOR_SEGMENTS];
};

segment_rows rows_at(int32_t* slots, int32_t segment, int32_t limb) {
  segment_rows rows{};
  for (int32_t s = 0; s < VECTOR_SEGMENTS; ++s) {
    rows.row[s] =
        slots + static_cast<std::ptrdiff_t>(s) * segment + static_cast<std::ptrdiff_t>(limb) * VECTOR_LIMB_DIGITS;
  }
  return rows;
}

// The 8 digits at rows.row[s], for every s, as one limb per lane, plus the
// stray 2^52. Each slot holds a digit below 10, so its low byte is the digit.
VECTOR_INLINE __m512i read_limbs(const segment_rows& rows) {
  __m512i pairs[VECTOR_SEGMENTS / 2];
  for (int32_t s = 0; s < VECTOR_SEGMENTS; s += 2) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.row[s]));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.row[s + 1]));
    pairs[s / 2] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  const __m512i bytes_0123 = _mm512_permutex2var_epi8(pairs[0], load_pattern(LOW_BYTE_OF_EACH_DWORD), pairs[1]);
  const __m512i bytes_4567 = _mm512_permutex2var_epi8(pairs[2], load_pattern(LOW_BYTE_OF_EACH_DWORD), pairs[3]);
  const __m512i digits = _mm512_shuffle_i64x2(bytes_0123, bytes_4567, _MM_SHUFFLE(1, 0, 1, 0));
  // Digit pairs, then groups of four, then the two groups of each qword.
  const __m512i pairs_of_digits = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(10 << 8 | 1));
  const __m512i fours = _mm512_madd_epi16(pairs_of_digits, _mm512_set1_epi32(100 << 16 | 1));
  return _mm512_madd52lo_epu64(fours, _mm512_srli_epi64(fours, 32), _mm512_set1_epi64(PARSE_JOIN));
}

// The digit bytes of every lane's limb, least significant first in its qword.
VECTOR_INLINE __m512i split_limbs(__m512i limbs) {
  const __m512i clean = _mm512_and_si512(limbs, _mm512_set1_epi64(LOW_52_BITS));
  const __m512i high_half = _mm512_madd52hi_epu64(_mm512_setzero_si512(), clean, _mm512_set1_epi64(SPLIT_MAGIC));
  const __m512i halves = _mm512_madd52lo_epu64(clean, high_half, _mm512_set1_epi64(SPLIT_JOIN));
  // Each half h < 10^4 in a dword becomes (h mod 100, h / 100) in its two
  // words: h / 100 = (h * 5243) >> 19 for h < 43699.
  const __m512i doubled = _mm512_shuffle_epi8(halves, load_pattern(LOW_WORD_TWICE));
  const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(doubled, _mm512_set1_epi16(5243)), 3);
  const __m512i words = _mm512_add_epi16(halves, _mm512_mullo_epi16(hundreds, _mm512_set1_epi32(1 << 16 | 0xFF9C)));
  // Each word w < 100 becomes (w mod 10, w / 10) in its two bytes:
  // w / 10 = (w * 6554) >> 16 for w < 100, and w + 246 * (w / 10) puts it there.
  const __m512i tens = _mm512_mulhi_epu16(words, _mm512_set1_epi16(6554));
  return _mm512_add_epi16(words, _mm512_mullo_epi16(tens, _mm512_set1_epi16(246)));
}

// Writes the 8 digit bytes of each lane of `digits` to rows.row[s], one per slot.
VECTOR_INLINE void write_limbs(const segment_rows& rows, __m512i digits) {
  // Spreading the bytes of lanes 2q and 2q + 1 over the low bytes of 16 dwords.
  constexpr __mmask64 LOW_BYTES = 0x1111'1111'1111'1111;
  for (int32_t s = 0; s < VECTOR_SEGMENTS; s += 2) {
    const __m512i slots = _mm512_maskz_permutexvar_epi8(LOW_BYTES, load_pattern(SPREAD_LANE_PAIR[s / 2]), digits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.row[s]), _mm512_castsi512_si256(slots));
    // The upper 8 dwords go to the odd segment: a masked store 8 slots early
    // writes exactly them (an odd segment starts at least 8 slots in).
    _mm512_mask_storeu_epi32(rows.row[s + 1] - 8, 0xFF00, slots);
  }
}

// One limb per lane times `factor`, plus `carry`: returns acc - q' * 10^8,
// below 2 * 10^8 (with the stray 2^52), and leaves the short quotient q' as
// the carry. Requires: factor <= VECTOR_MAX_FACTOR; limb < 2 * 10^8 in its
// low 52 bits; carry <= 2 * factor.
VECTOR_INLINE __m512i multiply_short(__m512i& carry, __m512i factor, __m512i limb) {
  const __m512i acc = _mm512_madd52lo_epu64(carry, factor, limb);
  carry = _mm512_madd52hi_epu64(_mm512_setzero_si512(), acc, _mm512_set1_epi64(SHORT_MAGIC));
  return _mm512_madd52lo_epu64(acc, carry, _mm512_set1_epi64(MINUS_LIMB_BASE));
}

// The same with the exact quotient: returns acc mod 10^8 (with the stray
// 2^52) and leaves acc / 10^8 as the carry.
VECTOR_INLINE __m512i multiply_exact(__m512i& carry, __m512i factor, __m512i limb) {
  const __m512i acc = _mm512_madd52lo_epu64(carry, factor, limb);
  const __m512i scaled = _mm512_madd52hi_epu64(_mm512_setzero_si512(), acc, _mm512_set1_epi64(QUOTIENT_MAGIC));
  carry = _mm512_srli_epi64(scaled, QUOTIENT_SHIFT);
  return _mm512_madd52lo_epu64(acc, carry, _mm512_set1_epi64(MINUS_LIMB_BASE));
}

// Multiplies the WINDOW_LIMBS limbs of every lane in `window` (each below 10^8)
// by factors[0], ..., factors[count - 1] in turn, with one carry per factor
// and lane, carried over from the window before; the limbs come out reduced.
// The limbs stay in registers for all the factors; the carry of each factor
// is a chain through the window, and the chains of successive factors overlap,
// factor p + 1 starting on a limb as soon as factor p has finished it.
VECTOR_INLINE void multiply_window(__m512i (&window)[WINDOW_LIMBS], const uint64_t* factors, int32_t count,
                                   __m512i* carries) {
  for (int32_t p = 0; p < count - 1; ++p) {
    __m512i carry = carries[p];
    const __m512i factor = _mm512_set1_epi64(static_cast<int64_t>(factors[p]));
#pragma GCC unroll 8
    for (__m512i& limb : window) limb = multiply_short(carry, factor, limb);
    carries[p] = carry;
  }
  __m512i carry = carries[count - 1];
  const __m512i factor = _mm512_set1_epi64(static_cast<int64_t>(factors[count - 1]));
#pragma GCC unroll 8
  for (__m512i& limb : window) limb = multiply_exact(carry, factor, limb);
  carries[count - 1] = carry;
}

// Adds the decimal number `digits` (`count` of them, least significant first)
// into slots[slot ..] and ripples the carry. Returns one past the highest
// slot written, or `slot` if the number is 0; -1, having written no slot at
// or above `capacity`, where the sum does not fit below it.
int32_t add_into_slots(int32_t* slots, int32_t capacity, int32_t slot, const uint8_t* digits, int32_t count) {
  while (count > 0 && digits[count - 1] == 0) --count;
  int32_t carry = 0;
  int32_t k = slot;
  for (int32_t i = 0; i < count || carry != 0; ++i, ++k) {
    if (k >= capacity) return -1;
    const int32_t sum = slots[k] + (i < count ? digits[i] : 0) + carry;
    carry = sum >= 10 ? 1 : 0;
    slots[k] = sum - 10 * carry;
  }
  return k;
}

}  // namespace

bool vector_sweep_supported() { return PROCESSOR_RUNS_AVX512(VECTOR_SWEEP_FEATURES); }

int32_t vector_segment_digits(int32_t top) {
  assert(top >= 0);
  return (top / ROW_DIGITS + 1) * VECTOR_LIMB_DIGITS;
}

VECTOR_CODE int32_t vector_multiply_by(std::span<const uint64_t> factors, int32_t* slots, int32_t capacity,
                                       int32_t top) {
  assert(!factors.empty() && factors.size() <= STAGES && top >= 0 && top < capacity && capacity % ROW_DIGITS == 0);
  const auto count = static_cast<int32_t>(factors.size());
  __m512i carries[STAGES];
  for (int32_t p = 0; p < count; ++p) {
    assert(factors[p] >= 1 && factors[p] <= VECTOR_MAX_FACTOR);
    carries[p] = _mm512_setzero_si512();
  }
  // Each segment times the factors is its own slots plus a high part below
  // their product, which fits in `count` limbs; running that many limbs of 0
  // through after the segment's own brings the high part out, as digits.
  const int32_t segment = vector_segment_digits(top);
  const int32_t segment_limbs = segment / VECTOR_LIMB_DIGITS;
  alignas(64) uint8_t high_digits[STAGES + WINDOW_LIMBS][VECTOR_SEGMENTS * VECTOR_LIMB_DIGITS];
  for (int32_t first = 0; first < segment_limbs + count; first += WINDOW_LIMBS) {
    __m512i window[WINDOW_LIMBS];
#pragma GCC unroll 8
    for (int32_t k = 0; k < WINDOW_LIMBS; ++k) {
      // Slots above `top` are 0, so whole segments may be read.
      window[k] = first + k < segment_limbs ? read_limbs(rows_at(slots, segment, first + k)) : _mm512_setzero_si512();
    }
    multiply_window(window, factors.data(), count, carries);
#pragma GCC unroll 8
    for (int32_t k = 0; k < WINDOW_LIMBS; ++k) {
      const int32_t limb = first + k;
      if (limb < segment_limbs) {
        write_limbs(rows_at(slots, segment, limb), split_limbs(window[k]));
      } else {
        _mm512_store_si512(high_digits[limb - segment_limbs], split_limbs(window[k]));
      }
    }
  }
  // Each segment's high part belongs at the start of the next segment, and
  // the last one's above the last segment.
  int32_t written_end = VECTOR_SEGMENTS * segment;
  for (int32_t s = 0; s < VECTOR_SEGMENTS; ++s) {
    uint8_t high_part[STAGES * VECTOR_LIMB_DIGITS];
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
      std::memcpy(high_part + j * VECTOR_LIMB_DIGITS, &high_digits[j][static_cast<std::size_t>(s) * VECTOR_LIMB_DIGITS],
                  VECTOR_LIMB_DIGITS);
    }
    const int32_t end = add_into_slots(slots, capacity, (s + 1) * segment, high_part, count * VECTOR_LIMB_DIGITS);
    if (end < 0) return -1;
    if (end > written_end) written_end = end;
  }
  return written_end;
}
