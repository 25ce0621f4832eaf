// The portable kernel: the inner loops of the block multiply in plain C++
// (portable_kernel_body.inc), which runs on any processor. It is the kernel
// that every other one is checked against, and the one whose loops take the
// values left over where a vector loop stops.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "kernel/three_prime_join.h"
#include "kernel/transform_kernel.h"

#define PORTABLE_BODY_SSE2 0
#include "kernel/portable_kernel_body.inc"

const transform_kernel PORTABLE_KERNEL = BODY_KERNEL;
