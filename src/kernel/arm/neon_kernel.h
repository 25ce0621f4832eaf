// The NEON kernel: the loops of transform_kernel.h on the Advanced SIMD
// registers that every 64-bit ARM processor has, four 32-bit values at a
// time. It is built on arm64 (run_engine.cpp runs it there without asking
// the processor) and, compiled against an emulation of its intrinsics, in a
// build that only the tests have on x86-64 (FACTORIAL_NEON_EMULATED).
#pragma once

#include "kernel/transform_kernel.h"

extern const transform_kernel NEON_KERNEL;
