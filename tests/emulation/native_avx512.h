// The processor's own AVX-512 instructions for each intrinsic that the
// emulation writes itself, on plain arrays, so that the emulation can be
// compared with them where the processor has them. Only native_avx512.cpp
// uses the instructions.
#pragma once

#include <cstdint>

// Whether this processor runs the functions below.
bool processor_has_native_avx512();

// Each stands for the intrinsic of its name on 512-bit vectors given as
// lanes, the 128- and 256-bit ones as the low part of an array.
// Requires: processor_has_native_avx512().
void native_alignr_epi64(const uint64_t* a, const uint64_t* b, int imm8, uint64_t* out);
uint8_t native_cmplt_epi64_mask(const int64_t* a, const int64_t* b);
void native_cvtepi32_epi8(const uint32_t* a, uint8_t* out);
void native_cvtepu32_epi64(const uint32_t* a, uint64_t* out);
void native_cvtepu8_epi32(const uint8_t* a, uint32_t* out);
void native_cvtepu64_pd(const uint64_t* a, double* out);
void native_cvttpd_epu64(const double* a, uint64_t* out);
void native_madd52_epu64(const uint64_t* a, const uint64_t* b, const uint64_t* c, bool high, uint64_t* out);
void native_mask_shuffle_cdab_epi32(const uint32_t* src, uint16_t mask, const uint32_t* a, uint32_t* out);
void native_mask_storeu_epi32(uint32_t* to, uint16_t mask, const uint32_t* a);
void native_mulhi_epu16(const uint16_t* a, const uint16_t* b, uint16_t* out);
void native_shuffle_i64x2(const uint64_t* a, const uint64_t* b, int imm8, uint64_t* out);
void native_madd_epi16(const int16_t* a, const int16_t* b, int32_t* out);
