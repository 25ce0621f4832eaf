// An emulated AVX-512, for a build that only the tests have: the AVX-512
// kernel and the vector sweep compiled against it are plain baseline x86-64
// code that runs on any processor, so that their logic is tested everywhere.
// (The instructions that the compiler emits for the native build are tested
// only where the processor has them.)
//
// SIMDe (Debian's libsimde-dev) implements the intrinsics under their own
// names; what its version 0.7.4 lacks, or names wrongly, is written here
// from Intel's definitions, each tested against its definition on its own
// (avx512_emulation_test.cpp).
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The mask types, which SIMDe's aliases do not name.
#define __mmask8 simde__mmask8
#define __mmask16 simde__mmask16
#define __mmask64 simde__mmask64

namespace avx512_emulation {

// The lanes of a vector, and a vector of lanes.
template <typename lane, typename vector>
std::array<lane, sizeof(vector) / sizeof(lane)> lanes_of(vector v) {
  std::array<lane, sizeof(vector) / sizeof(lane)> lanes;
  std::memcpy(lanes.data(), &v, sizeof v);
  return lanes;
}

template <typename vector, typename lane, std::size_t count>
vector vector_of(const std::array<lane, count>& lanes) {
  static_assert(sizeof(vector) == sizeof(lanes));
  vector v;
  std::memcpy(&v, lanes.data(), sizeof v);
  return v;
}

// _mm512_alignr_epi64: the 1024 bits a:b shifted right by 64 * (imm8 & 7)
// bits, the low 512 kept.
inline simde__m512i alignr_epi64(simde__m512i a, simde__m512i b, int imm8) {
  const auto high = lanes_of<uint64_t>(a);
  const auto low = lanes_of<uint64_t>(b);
  std::array<uint64_t, 8> result;
  const int shift = imm8 & 7;
  for (int i = 0; i < 8; ++i) result[i] = i + shift < 8 ? low[i + shift] : high[i + shift - 8];
  return vector_of<simde__m512i>(result);
}

// _mm512_cmplt_epi64_mask: bit i is whether a[i] < b[i], signed.
inline simde__mmask8 cmplt_epi64_mask(simde__m512i a, simde__m512i b) {
  const auto x = lanes_of<int64_t>(a);
  const auto y = lanes_of<int64_t>(b);
  simde__mmask8 mask = 0;
  for (int i = 0; i < 8; ++i) mask |= static_cast<simde__mmask8>(x[i] < y[i] ? 1 << i : 0);
  return mask;
}

// The vector of type `result` whose lane i is convert(lane i of v), for as
// many lanes as `result` has.
template <typename result, typename out_lane, typename in_lane, typename vector, typename operation>
result converted(vector v, operation convert) {
  const auto in = lanes_of<in_lane>(v);
  std::array<out_lane, sizeof(result) / sizeof(out_lane)> out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = convert(in[i]);
  return vector_of<result>(out);
}

// _mm512_cvtepi32_epi8: each 32-bit lane truncated to its low byte.
inline simde__m128i cvtepi32_epi8(simde__m512i a) {
  return converted<simde__m128i, uint8_t, uint32_t>(a, [](uint32_t x) { return static_cast<uint8_t>(x); });
}

// _mm512_cvtepu32_epi64: eight 32-bit lanes zero-extended to 64 bits.
inline simde__m512i cvtepu32_epi64(simde__m256i a) {
  return converted<simde__m512i, uint64_t, uint32_t>(a, [](uint32_t x) { return uint64_t{x}; });
}

// _mm512_cvtepu8_epi32: sixteen bytes zero-extended to 32 bits.
inline simde__m512i cvtepu8_epi32(simde__m128i a) {
  return converted<simde__m512i, uint32_t, uint8_t>(a, [](uint8_t x) { return uint32_t{x}; });
}

// _mm512_cvtepu64_pd: unsigned 64-bit lanes to doubles, rounded to nearest
// (the default rounding).
inline simde__m512d cvtepu64_pd(simde__m512i a) {
  return converted<simde__m512d, double, uint64_t>(a, [](uint64_t x) { return static_cast<double>(x); });
}

// _mm512_cvttpd_epu64: doubles truncated toward 0 to unsigned 64-bit lanes;
// a value that does not fit (NaN included) gives 2^64 - 1.
inline simde__m512i cvttpd_epu64(simde__m512d a) {
  return converted<simde__m512i, uint64_t, double>(a, [](double x) {
    const double truncated = std::trunc(x);
    return truncated >= 0 && truncated < 0x1p64 ? static_cast<uint64_t>(truncated) : UINT64_MAX;
  });
}

// _mm512_madd52lo_epu64 and _mm512_madd52hi_epu64: a plus the low or the
// high 52 bits of the 104-bit product of the low 52 bits of b and of c.
inline simde__m512i madd52_epu64(simde__m512i a, simde__m512i b, simde__m512i c, bool high) {
  __extension__ using uint128 = unsigned __int128;
  constexpr uint64_t LOW_52 = (uint64_t{1} << 52) - 1;
  const auto sum = lanes_of<uint64_t>(a);
  const auto x = lanes_of<uint64_t>(b);
  const auto y = lanes_of<uint64_t>(c);
  std::array<uint64_t, 8> result;
  for (int i = 0; i < 8; ++i) {
    const uint128 product = uint128{x[i] & LOW_52} * (y[i] & LOW_52);
    result[i] = sum[i] + (static_cast<uint64_t>(high ? product >> 52 : product) & LOW_52);
  }
  return vector_of<simde__m512i>(result);
}

// _mm512_mask_storeu_epi32: the 32-bit lanes whose mask bit is set, stored at
// their places from `to`; the others leave memory as it is.
inline void mask_storeu_epi32(void* to, simde__mmask16 mask, simde__m512i a) {
  const auto x = lanes_of<uint32_t>(a);
  for (int i = 0; i < 16; ++i) {
    if (((mask >> i) & 1) != 0) std::memcpy(static_cast<char*>(to) + 4 * i, &x[i], 4);
  }
}

// _mm512_mask_shuffle_epi32: where the mask bit is set, lane k of each
// 128-bit quarter takes lane (imm8 >> 2 (k % 4)) & 3 of a's quarter; the
// other lanes keep src's.
inline simde__m512i mask_shuffle_epi32(simde__m512i src, simde__mmask16 mask, simde__m512i a, int imm8) {
  const auto x = lanes_of<uint32_t>(a);
  auto result = lanes_of<uint32_t>(src);
  for (int i = 0; i < 16; ++i) {
    if (((mask >> i) & 1) != 0) result[i] = x[i / 4 * 4 + ((imm8 >> (2 * (i % 4))) & 3)];
  }
  return vector_of<simde__m512i>(result);
}

// _mm512_mulhi_epu16: the high 16 bits of each unsigned 16-bit product.
inline simde__m512i mulhi_epu16(simde__m512i a, simde__m512i b) {
  const auto x = lanes_of<uint16_t>(a);
  const auto y = lanes_of<uint16_t>(b);
  std::array<uint16_t, 32> result;
  for (int i = 0; i < 32; ++i) result[i] = static_cast<uint16_t>((uint32_t{x[i]} * y[i]) >> 16);
  return vector_of<simde__m512i>(result);
}

}  // namespace avx512_emulation

#define _mm512_alignr_epi64(a, b, imm8) avx512_emulation::alignr_epi64(a, b, imm8)
#define _mm512_cmplt_epi64_mask(a, b) avx512_emulation::cmplt_epi64_mask(a, b)
#define _mm512_cvtepi32_epi8(a) avx512_emulation::cvtepi32_epi8(a)
#define _mm512_cvtepu32_epi64(a) avx512_emulation::cvtepu32_epi64(a)
#define _mm512_cvtepu8_epi32(a) avx512_emulation::cvtepu8_epi32(a)
#define _mm512_cvtepu64_pd(a) avx512_emulation::cvtepu64_pd(a)
#define _mm512_cvttpd_epu64(a) avx512_emulation::cvttpd_epu64(a)
#define _mm512_madd52lo_epu64(a, b, c) avx512_emulation::madd52_epu64(a, b, c, false)
#define _mm512_madd52hi_epu64(a, b, c) avx512_emulation::madd52_epu64(a, b, c, true)
#define _mm512_mask_shuffle_epi32(src, mask, a, imm8) avx512_emulation::mask_shuffle_epi32(src, mask, a, imm8)
#define _MM_PERM_CDAB 0xB1
#define _mm512_mask_storeu_epi32(to, mask, a) avx512_emulation::mask_storeu_epi32(to, mask, a)
#define _mm512_mulhi_epu16(a, b) avx512_emulation::mulhi_epu16(a, b)
// SIMDe names it, but not among its aliases.
#define _mm512_shuffle_i64x2(a, b, imm8) simde_mm512_shuffle_i64x2(a, b, imm8)
// SIMDe's alias takes the four arguments of the masked form.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16(a, b)
