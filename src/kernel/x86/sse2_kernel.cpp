/*
 * Compiles the portable kernel body with PORTABLE_BODY_SSE2 set and exports the result.
 */
#include "kernel/x86/sse2_kernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "kernel/three_prime_join.h"
#include "kernel/x86/sse2_loops.h"

// Must precede the body's include to affect it.
#define PORTABLE_BODY_SSE2 1
#include "kernel/portable_kernel_body.inc"

const transform_kernel SSE2_KERNEL = BODY_KERNEL;
