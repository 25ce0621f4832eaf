// The AVX-512 kernel: the loops of transform_kernel.h for x86-64 processors
// with the features of AVX512_KERNEL_FEATURES. Only the functions of
// avx512_kernel.cpp use those instructions; the rest of the program checks
// for AVX512_KERNEL_FEATURES (run_engine.cpp) before it calls in.
#pragma once

#include "kernel/transform_kernel.h"
#include "platform/processor_features.h"

// What the kernel's instructions need (processor_features.h): DQ for its
// 64-bit multiplies and conversions, VL for its 256-bit forms, VBMI for its
// byte permutations.
#define AVX512_KERNEL_FEATURES(FIRST, NEXT) FIRST(avx512f) NEXT(avx512bw) NEXT(avx512dq) NEXT(avx512vl) NEXT(avx512vbmi)

extern const transform_kernel AVX512_KERNEL;
