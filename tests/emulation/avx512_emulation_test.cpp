// The emulation's own intrinsics, each against Intel's definition on cases
// worked out by hand, and against the processor's instructions on random
// lanes where it has them; and the program of this build runs the emulated
// engine.
#include "avx512_emulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "native_avx512.h"
#include "run/run_engine.h"

namespace {

using avx512_emulation::lanes_of;
using avx512_emulation::vector_of;

using u64x8 = std::array<uint64_t, 8>;
using i64x8 = std::array<int64_t, 8>;
using u32x16 = std::array<uint32_t, 16>;
using u32x8 = std::array<uint32_t, 8>;
using u16x32 = std::array<uint16_t, 32>;
using i16x32 = std::array<int16_t, 32>;
using i32x16 = std::array<int32_t, 16>;
using u8x16 = std::array<uint8_t, 16>;
using f64x8 = std::array<double, 8>;

// Takes any array of 64 bytes, whatever its lane type; vector_of's static_assert rejects other
// sizes at compile time.
simde__m512i v512(const auto& lanes) { return vector_of<simde__m512i>(lanes); }

TEST(EmulatedEngineTest, TheProgramOfThisBuildRunsTheEmulatedAVX512Engine) {
  ASSERT_NE(engine_row_named("avx512")->engine(), nullptr);
  EXPECT_STREQ(RUN_ENGINE.name, "emulated AVX-512");
}

TEST(EmulationTest, AlignrTakesLanesFromTheConcatenation) {
  // `a` is the high half and `b` the low one, and their values do not overlap, so each result lane
  // shows where it came from. A shift of 3 drops b's lanes 0 to 2 and brings in a's lanes 0 to 2
  // at the top.
  const u64x8 a = {100, 101, 102, 103, 104, 105, 106, 107};
  const u64x8 b = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_alignr_epi64(v512(a), v512(b), 0)), b);
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_alignr_epi64(v512(a), v512(b), 3)), (u64x8{3, 4, 5, 6, 7, 100, 101, 102}));
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_alignr_epi64(v512(a), v512(b), 7)),
            (u64x8{7, 100, 101, 102, 103, 104, 105, 106}));
}

TEST(EmulationTest, CmpltComparesSigned) {
  const i64x8 a = {-1, 0, 1, INT64_MIN, INT64_MAX, 5, 5, -5};
  const i64x8 b = {0, 0, 0, 0, 0, 6, 4, -4};
  // Lanes 0, 3, 5 and 7 are less, which sets bits 0, 3, 5 and 7. An unsigned comparison would miss
  // lanes 0 and 3, where -1 and INT64_MIN would count as large values.
  EXPECT_EQ(_mm512_cmplt_epi64_mask(v512(a), v512(b)), 0b10101001);
}

TEST(EmulationTest, ConversionsWidenWithZerosAndNarrowByTruncating) {
  // Lanes not listed are zero, here and in the expected arrays, so they are checked as well. 0x100
  // has to give 0x00: a narrowing that saturated would give 0xFF.
  const u32x16 words = {0x12345678, 0xFF, 0x100, 0xFFFFFFFF, 9};
  EXPECT_EQ(lanes_of<uint8_t>(_mm512_cvtepi32_epi8(v512(words))), (u8x16{0x78, 0xFF, 0x00, 0xFF, 9}));
  // The values with the top bit set tell zero extension from sign extension, which would turn
  // 0x80000000 into 0xFFFFFFFF80000000.
  const u32x8 halves = {0xFFFFFFFF, 0x80000000, 1};
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_cvtepu32_epi64(vector_of<simde__m256i>(halves))),
            (u64x8{0xFFFFFFFF, 0x80000000, 1}));
  const u8x16 bytes = {0xFF, 0x80, 7};
  EXPECT_EQ(lanes_of<uint32_t>(_mm512_cvtepu8_epi32(vector_of<simde__m128i>(bytes))), (u32x16{255, 128, 7}));
}

TEST(EmulationTest, DoubleConversionsRoundToNearestAndTruncate) {
  // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53; UINT64_MAX rounds up
  // to 2^64. The values from 2^63 up would come out negative if the lanes were taken as signed.
  const u64x8 integers = {0, 1, (uint64_t{1} << 53) + 1, UINT64_MAX, uint64_t{1} << 63, 10'000'000'000'000'000'000U};
  EXPECT_EQ(lanes_of<double>(_mm512_cvtepu64_pd(v512(integers))), (f64x8{0, 1, 0x1p53, 0x1p64, 0x1p63, 1e19}));
  // -0.5 truncates to -0.0, which compares equal to 0 and so fits, giving 0. -1.0, 2^64 and NaN do
  // not fit and give UINT64_MAX.
  const f64x8 reals = {0.0, 1.9, -0.5, 0x1p63, 0x1p64, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e19};
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_cvttpd_epu64(vector_of<simde__m512d>(reals))),
            (u64x8{0, 1, 0, uint64_t{1} << 63, UINT64_MAX, UINT64_MAX, UINT64_MAX, 10'000'000'000'000'000'000U}));
}

TEST(EmulationTest, Madd52AddsTheLowOrHighHalfOfTheProductOfTheLow52Bits) {
  constexpr uint64_t ALL_52 = (uint64_t{1} << 52) - 1;
  // Bits from 52 up of b and c are ignored; (2^52 - 1)^2 = 2^104 - 2^53 + 1.
  const u64x8 a = {1, 1, 7, 7};
  const u64x8 b = {(uint64_t{1} << 52) + 3, uint64_t{1} << 51, ALL_52, ALL_52 | uint64_t{1} << 63};
  const u64x8 c = {5, uint64_t{1} << 51, ALL_52, ALL_52};
  // Lane 0 multiplies 3 by 5, as bit 52 of b is dropped, and adds 1 to get 16. In lane 1 the
  // product is 2^102, whose low half is 0, so a's 1 is left. Lanes 2 and 3 add a low half of 1 to
  // 7.
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_madd52lo_epu64(v512(a), v512(b), v512(c))), (u64x8{16, 1, 8, 8}));
  // 2^102 has the high half 2^50, and (2^52 - 1)^2 has 2^52 - 2, that is ALL_52 - 1. Adding 7 to
  // the latter passes 2^52, which shows that the sum keeps all 64 bits though the factors are cut
  // to 52.
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_madd52hi_epu64(v512(a), v512(b), v512(c))),
            (u64x8{1, 1 + (uint64_t{1} << 50), 7 + ALL_52 - 1, 7 + ALL_52 - 1}));
}

TEST(EmulationTest, MaskShuffleTakesLanesWithinQuartersWhereTheMaskIsSet) {
  const u32x16 src = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115};
  const u32x16 a = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // 0xB1 swaps the neighbours in each pair, and 0x5555 selects the even lanes: lane 0 takes a's
  // lane 1, lane 2 takes a's lane 3, and the odd lanes keep src.
  EXPECT_EQ(lanes_of<uint32_t>(_mm512_mask_shuffle_epi32(v512(src), 0x5555, v512(a), _MM_PERM_CDAB)),
            (u32x16{1, 101, 3, 103, 5, 105, 7, 107, 9, 109, 11, 111, 13, 113, 15, 115}));
  // 0x1B reverses the four lanes of a quarter, and 0xF00F applies it to the first and last
  // quarters, so lanes 12 to 15 become 15, 14, 13, 12.
  EXPECT_EQ(lanes_of<uint32_t>(_mm512_mask_shuffle_epi32(v512(src), 0xF00F, v512(a), 0x1B)),
            (u32x16{3, 2, 1, 0, 104, 105, 106, 107, 108, 109, 110, 111, 15, 14, 13, 12}));
}

TEST(EmulationTest, MaskStoreWritesOnlyTheLanesOfTheMask) {
  u32x16 memory;
  memory.fill(0xAAAAAAAA);
  const u32x16 lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Bit 0 and bits 8 to 15 are set; lanes 1 to 7 must still hold the filler afterwards.
  _mm512_mask_storeu_epi32(memory.data(), 0xFF01, v512(lanes));
  EXPECT_EQ(memory, (u32x16{0, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 8, 9,
                            10, 11, 12, 13, 14, 15}));
}

TEST(EmulationTest, MulhiKeepsTheHighHalfOfUnsignedProducts) {
  // 0xFFFF * 0xFFFF is 0xFFFE0001, with the high half 0xFFFE; read as signed it would be -1 * -1,
  // with the high half 0. 100 * 5243 is 524300, just above 8 * 65536.
  const u16x32 a = {0xFFFF, 0x8000, 100};
  const u16x32 b = {0xFFFF, 2, 5243};
  EXPECT_EQ(lanes_of<uint16_t>(_mm512_mulhi_epu16(v512(a), v512(b))), (u16x32{0xFFFE, 1, 8}));
}

TEST(EmulationTest, ShuffleAndMaddUnderTheirAliases) {
  const u64x8 a = {0, 1, 2, 3, 4, 5, 6, 7};
  const u64x8 b = {10, 11, 12, 13, 14, 15, 16, 17};
  // 0x4E selects 128-bit quarters 2 and 3 of `a` for the low half of the result, then quarters 0
  // and 1 of `b` for the high half.
  EXPECT_EQ(lanes_of<uint64_t>(_mm512_shuffle_i64x2(v512(a), v512(b), 0x4E)), (u64x8{4, 5, 6, 7, 10, 11, 12, 13}));
  const i16x32 x = {1, 2, -3, 4, -32768, -32768};
  const i16x32 y = {5, 6, 7, 8, -32768, -32768};
  // Neighbouring products are added: 1 * 5 + 2 * 6 = 17 and -3 * 7 + 4 * 8 = 11. The third pair
  // sums to 2^31, one more than int32_t holds, and wraps to INT32_MIN.
  EXPECT_EQ(lanes_of<int32_t>(_mm512_madd_epi16(v512(x), v512(y))), (i32x16{17, 11, INT32_MIN}));
}

// Random lanes, with the edge values of their type mixed in.
template <typename lane, std::size_t count>
std::array<lane, count> random_lanes(std::mt19937_64& random) {
  std::array<lane, count> lanes;
  for (lane& value : lanes) {
    const uint64_t bits = random();
    // The low three bits choose the case, so each edge case comes up about once in eight lanes;
    // for unsigned lanes min() is 0 too, which makes zero twice as frequent.
    switch (bits % 8) {
      case 0:
        value = std::numeric_limits<lane>::max();
        break;
      case 1:
        value = std::numeric_limits<lane>::min();
        break;
      case 2:
        value = 0;
        break;
      default:
        // Shifts out the bits that chose the case, which are never 0, 1 or 2 here and would skew
        // the value. A 64-bit lane is then below 2^61, so its top bits get set through the edge
        // cases.
        value = static_cast<lane>(bits >> 3);
    }
  }
  return lanes;
}

// The selectors that the kernel and the sweep use, each a constant as the
// instruction needs.
template <int SELECTOR>
void expect_shuffle_as_native(const u64x8& a, const u64x8& b) {
  u64x8 native;
  native_shuffle_i64x2(a.data(), b.data(), SELECTOR, native.data());
  EXPECT_EQ(lanes_of<uint64_t>(simde_mm512_shuffle_i64x2(v512(a), v512(b), SELECTOR)), native) << SELECTOR;
}

TEST(EmulationTest, MatchesTheProcessorsInstructions) {
  if (!processor_has_native_avx512()) GTEST_SKIP() << "this processor has no AVX-512 (with IFMA) to compare with";
  // A fixed seed gives the same lanes on each run, so the round printed by a failure can be
  // repeated.
  std::mt19937_64 random(11);
  for (int round = 0; round < 2000; ++round) {
    const auto a = random_lanes<uint64_t, 8>(random);
    const auto b = random_lanes<uint64_t, 8>(random);
    const auto c = random_lanes<uint64_t, 8>(random);
    const int imm8 = static_cast<int>(random() % 8);
    // Reused as the output buffer for the 64-bit results below, so each native call must come
    // directly before the comparison that reads it.
    u64x8 native;
    native_alignr_epi64(a.data(), b.data(), imm8, native.data());
    EXPECT_EQ(lanes_of<uint64_t>(avx512_emulation::alignr_epi64(v512(a), v512(b), imm8)), native) << round;
    const auto sa = random_lanes<int64_t, 8>(random);
    const auto sb = random_lanes<int64_t, 8>(random);
    EXPECT_EQ(_mm512_cmplt_epi64_mask(v512(sa), v512(sb)), native_cmplt_epi64_mask(sa.data(), sb.data())) << round;
    for (const bool high : {false, true}) {
      native_madd52_epu64(a.data(), b.data(), c.data(), high, native.data());
      EXPECT_EQ(lanes_of<uint64_t>(avx512_emulation::madd52_epu64(v512(a), v512(b), v512(c), high)), native) << round;
    }
    expect_shuffle_as_native<0x44>(a, b);
    expect_shuffle_as_native<0x4E>(a, b);
    expect_shuffle_as_native<0x88>(a, b);
    expect_shuffle_as_native<0xDD>(a, b);
    expect_shuffle_as_native<0xEE>(a, b);

    const auto words = random_lanes<uint32_t, 16>(random);
    u8x16 native_bytes;
    native_cvtepi32_epi8(words.data(), native_bytes.data());
    EXPECT_EQ(lanes_of<uint8_t>(_mm512_cvtepi32_epi8(v512(words))), native_bytes) << round;
    native_cvtepu32_epi64(words.data(), native.data());
    // The native call gets a pointer to all sixteen words but widens eight of them; the emulated
    // one takes a 256-bit vector, built here from the same first eight.
    const u32x8 low_words = {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]};
    EXPECT_EQ(lanes_of<uint64_t>(_mm512_cvtepu32_epi64(vector_of<simde__m256i>(low_words))), native) << round;
    const auto bytes = random_lanes<uint8_t, 16>(random);
    u32x16 native_words;
    native_cvtepu8_epi32(bytes.data(), native_words.data());
    EXPECT_EQ(lanes_of<uint32_t>(_mm512_cvtepu8_epi32(vector_of<simde__m128i>(bytes))), native_words) << round;
    u32x16 memory = random_lanes<uint32_t, 16>(random);
    // Copied before either store, so that both start from the same memory and the lanes outside
    // the mask can be compared too.
    u32x16 native_memory = memory;
    const auto mask = static_cast<uint16_t>(random());
    native_mask_storeu_epi32(native_memory.data(), mask, words.data());
    u32x16 native_shuffled;
    native_mask_shuffle_cdab_epi32(memory.data(), mask, words.data(), native_shuffled.data());
    EXPECT_EQ(lanes_of<uint32_t>(_mm512_mask_shuffle_epi32(v512(memory), mask, v512(words), _MM_PERM_CDAB)),
              native_shuffled)
        << round;
    // Stays after the shuffle comparison, which uses `memory` as its src: a store between the
    // native and the emulated shuffle would give them different sources.
    _mm512_mask_storeu_epi32(memory.data(), mask, v512(words));
    EXPECT_EQ(memory, native_memory) << round;

    f64x8 native_reals;
    native_cvtepu64_pd(a.data(), native_reals.data());
    EXPECT_EQ(lanes_of<double>(_mm512_cvtepu64_pd(v512(a))), native_reals) << round;
    f64x8 reals;
    // Scales by 2^-70 to 2^9, so the magnitudes run from fractions below 1 to values past 2^64
    // that do not fit. The cast to int comes before the subtraction, which would wrap around in
    // unsigned arithmetic. NaN does not arise here; the hand-worked case covers it.
    for (int i = 0; i < 8; ++i) reals[i] = std::ldexp(static_cast<double>(sa[i]), static_cast<int>(random() % 80) - 70);
    native_cvttpd_epu64(reals.data(), native.data());
    EXPECT_EQ(lanes_of<uint64_t>(_mm512_cvttpd_epu64(vector_of<simde__m512d>(reals))), native) << round;

    const auto halves = random_lanes<uint16_t, 32>(random);
    const auto others = random_lanes<uint16_t, 32>(random);
    u16x32 native_halves;
    native_mulhi_epu16(halves.data(), others.data(), native_halves.data());
    EXPECT_EQ(lanes_of<uint16_t>(_mm512_mulhi_epu16(v512(halves), v512(others))), native_halves) << round;
    const auto signed_halves = random_lanes<int16_t, 32>(random);
    const auto signed_others = random_lanes<int16_t, 32>(random);
    i32x16 native_sums;
    native_madd_epi16(signed_halves.data(), signed_others.data(), native_sums.data());
    EXPECT_EQ(lanes_of<int32_t>(_mm512_madd_epi16(v512(signed_halves), v512(signed_others))), native_sums) << round;
  }
}

}  // namespace
