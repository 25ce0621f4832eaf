// The AVX2 kernel: the loops of transform_kernel.h for x86-64 processors with
// AVX2. Only the functions of avx2_kernel.cpp use those instructions; the rest
// of the program checks for AVX2_KERNEL_FEATURES (run_engine.cpp) before it
// calls in.
#pragma once

#include "kernel/transform_kernel.h"
#include "platform/processor_features.h"

// What the kernel's instructions need (processor_features.h).
#define AVX2_KERNEL_FEATURES(FIRST, NEXT) FIRST(avx2)

extern const transform_kernel AVX2_KERNEL;
