// The AVX-512 kernel: the loops of transform_kernel.h for x86-64 processors
// with AVX-512F, BW, VL, IFMA and VBMI. Only the functions of
// avx512_kernel.cpp use those instructions; the rest of the program asks
// avx512_kernel_supported() before it calls in.
#pragma once

#include "transform_kernel.h"

// Whether this processor (and its operating system) runs AVX512_KERNEL.
bool avx512_kernel_supported();

extern const transform_kernel AVX512_KERNEL;
