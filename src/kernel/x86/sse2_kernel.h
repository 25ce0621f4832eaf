// The SSE2 kernel: the portable kernel's loops with SSE2 loops ahead of them
// (sse2_loops.h), four values at a time, for x86-64, whose every processor
// has SSE2. It gives the portable kernel's values bit for bit, and it is the
// kernel of the portable engine on x86-64 (run_engine.h).
#pragma once

#include "kernel/transform_kernel.h"

extern const transform_kernel SSE2_KERNEL;
