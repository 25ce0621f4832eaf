#include "platform/processor_features.h"

#include <cpuid.h>

#include <cstdint>

namespace {

// Where each feature's bit lies in cpuid leaf 7: in ebx, or in ecx.
struct feature_bit {
  bool in_ecx;
  int bit;
};

// In the order of processor_feature.
constexpr feature_bit FEATURE_BITS[] = {
    {false, 5},   // avx2
    {false, 16},  // avx512f
    {false, 30},  // avx512bw
    {false, 17},  // avx512dq
    {false, 31},  // avx512vl
    {false, 21},  // avx512ifma
    {true, 1},    // avx512vbmi
};

struct processor_state {
  uint32_t leaf7_ebx = 0;
  uint32_t leaf7_ecx = 0;
  bool keeps_ymm = false;  // the operating system saves the 256-bit registers
  bool keeps_zmm = false;  // and the 512-bit ones with their mask registers
};

processor_state read_processor_state() {
  processor_state state;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return state;
  __cpuid(1, eax, ebx, ecx, edx);
  constexpr unsigned OSXSAVE = 1u << 27;
  if ((ecx & OSXSAVE) != 0) {
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr uint32_t YMM_STATE = 0x6;   // SSE and AVX state
    constexpr uint32_t ZMM_STATE = 0xe6;  // those, the mask registers and both halves of the ZMM ones
    state.keeps_ymm = (low & YMM_STATE) == YMM_STATE;
    state.keeps_zmm = (low & ZMM_STATE) == ZMM_STATE;
  }
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  state.leaf7_ebx = ebx;
  state.leaf7_ecx = ecx;
  return state;
}

}  // namespace

bool processor_has(processor_feature feature) {
  static const processor_state STATE = read_processor_state();
  const feature_bit where = FEATURE_BITS[static_cast<int>(feature)];
  const uint32_t bits = where.in_ecx ? STATE.leaf7_ecx : STATE.leaf7_ebx;
  const bool keeps_registers = feature == processor_feature::avx2 ? STATE.keeps_ymm : STATE.keeps_zmm;
  return keeps_registers && ((bits >> where.bit) & 1) != 0;
}
