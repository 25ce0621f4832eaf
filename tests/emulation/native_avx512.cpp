/*
 * Runs single AVX-512 instructions on plain arrays: each wrapper loads its operands unaligned,
 * applies one intrinsic and stores the result or returns its mask. Callers must first get true
 * from the processor check, since a wrapper on a lesser processor raises an illegal instruction.
 * No state is shared between calls.
 */
#include "native_avx512.h"

// GCC 12 warns inside its own intrinsic headers, whose unmasked forms pass a
// deliberately undefined vector (`__Y = __Y`) as the ignored merge source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <type_traits>

// Enables the instruction sets per function, so the processor check itself stays runnable
// anywhere. Lambdas that call intrinsics need it too, as they don't inherit it. Its sets must
// match those the check tests.
#define NATIVE_CODE __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512ifma")))

namespace {

NATIVE_CODE __m512i load(const void* from) { return _mm512_loadu_si512(from); }

// The immediate operand must be a constant: one case per value.
template <typename operation>
NATIVE_CODE __m512i with_immediate(int imm8, operation apply) {
  switch (imm8) {
    case 0:
      return apply(std::integral_constant<int, 0>{});
    case 1:
      return apply(std::integral_constant<int, 1>{});
    case 2:
      return apply(std::integral_constant<int, 2>{});
    case 3:
      return apply(std::integral_constant<int, 3>{});
    case 4:
      return apply(std::integral_constant<int, 4>{});
    case 5:
      return apply(std::integral_constant<int, 5>{});
    case 6:
      return apply(std::integral_constant<int, 6>{});
    case 0x44:
      return apply(std::integral_constant<int, 0x44>{});
    case 0x4E:
      return apply(std::integral_constant<int, 0x4E>{});
    case 0x88:
      return apply(std::integral_constant<int, 0x88>{});
    case 0xDD:
      return apply(std::integral_constant<int, 0xDD>{});
    case 0xEE:
      return apply(std::integral_constant<int, 0xEE>{});
    // Every unlisted value runs as 7, so a new immediate needs its own case first.
    default:
      return apply(std::integral_constant<int, 7>{});
  }
}

}  // namespace

bool processor_has_native_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512ifma");
}

NATIVE_CODE void native_alignr_epi64(const uint64_t* a, const uint64_t* b, int imm8, uint64_t* out) {
  const __m512i x = load(a);
  const __m512i y = load(b);
  // With imm8 = 3, out is b[3..7] followed by a[0..2].
  _mm512_storeu_si512(out, with_immediate(imm8, [&](auto imm) NATIVE_CODE { return _mm512_alignr_epi64(x, y, imm); }));
}

NATIVE_CODE uint8_t native_cmplt_epi64_mask(const int64_t* a, const int64_t* b) {
  // Signed comparison: bit i is set when a[i] < b[i], so -1 against 0 sets it.
  return _mm512_cmplt_epi64_mask(load(a), load(b));
}

NATIVE_CODE void native_cvtepi32_epi8(const uint32_t* a, uint8_t* out) {
  // Keeps each lane's low byte without saturating: 0x1FF becomes 0xFF. Only 16 bytes are written.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(load(a)));
}

NATIVE_CODE void native_cvtepu32_epi64(const uint32_t* a, uint64_t* out) {
  // Reads just eight entries of a.
  _mm512_storeu_si512(out, _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))));
}

NATIVE_CODE void native_cvtepu8_epi32(const uint8_t* a, uint32_t* out) {
  _mm512_storeu_si512(out, _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))));
}

NATIVE_CODE void native_cvtepu64_pd(const uint64_t* a, double* out) {
  _mm512_storeu_pd(out, _mm512_cvtepu64_pd(load(a)));
}

NATIVE_CODE void native_cvttpd_epu64(const double* a, uint64_t* out) {
  // Truncates toward zero: 2.9 gives 2. Unrepresentable input such as -1.0 gives all ones.
  _mm512_storeu_si512(out, _mm512_cvttpd_epu64(_mm512_loadu_pd(a)));
}

NATIVE_CODE void native_madd52_epu64(const uint64_t* a, const uint64_t* b, const uint64_t* c, bool high,
                                     uint64_t* out) {
  // Only the low 52 bits of b and c are multiplied. For b = c = 2^51 the product is 2^102, so high
  // adds 2^50 to a and low adds 0.
  _mm512_storeu_si512(
      out, high ? _mm512_madd52hi_epu64(load(a), load(b), load(c)) : _mm512_madd52lo_epu64(load(a), load(b), load(c)));
}

NATIVE_CODE void native_mask_shuffle_cdab_epi32(const uint32_t* src, uint16_t mask, const uint32_t* a, uint32_t* out) {
  // Swaps neighbours within pairs; mask 1 gives out[0] = a[1] and the rest from src.
  _mm512_storeu_si512(out, _mm512_mask_shuffle_epi32(load(src), mask, load(a), _MM_PERM_CDAB));
}

NATIVE_CODE void native_mask_storeu_epi32(uint32_t* to, uint16_t mask, const uint32_t* a) {
  // Lanes with a clear bit leave memory untouched: mask 5 writes only to[0] and to[2].
  _mm512_mask_storeu_epi32(to, mask, load(a));
}

NATIVE_CODE void native_mulhi_epu16(const uint16_t* a, const uint16_t* b, uint16_t* out) {
  _mm512_storeu_si512(out, _mm512_mulhi_epu16(load(a), load(b)));
}

NATIVE_CODE void native_shuffle_i64x2(const uint64_t* a, const uint64_t* b, int imm8, uint64_t* out) {
  const __m512i x = load(a);
  const __m512i y = load(b);
  // Two bits of imm8 pick each 128-bit part, the lower two from a: 0x4E gives a[4..7], then
  // b[0..3].
  _mm512_storeu_si512(out, with_immediate(imm8, [&](auto imm) NATIVE_CODE { return _mm512_shuffle_i64x2(x, y, imm); }));
}

NATIVE_CODE void native_madd_epi16(const int16_t* a, const int16_t* b, int32_t* out) {
  // Sums adjacent products; four inputs of -32768 wrap to INT32_MIN.
  _mm512_storeu_si512(out, _mm512_madd_epi16(load(a), load(b)));
}
