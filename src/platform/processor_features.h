// What a piece of vector code needs of the processor, stated once as a list
// that gives the target attribute of its functions, the check the program
// makes before it calls in, and the names that messages quote. A list is a
// macro LIST(FIRST, NEXT) that applies FIRST to its first feature and NEXT
// to each other, each named as GCC and Clang name it in a target attribute.
#pragma once

// The features that the lists name.
enum class processor_feature { avx2, avx512f, avx512bw, avx512dq, avx512vl, avx512ifma, avx512vbmi };

// Whether this processor has `feature` and its operating system keeps the
// registers it needs: two cpuid leaves and the enabled register state,
// read once and no more of them, since each cpuid is a trap to the
// hypervisor on a virtual machine. x86-64 only.
bool processor_has(processor_feature feature);

#define PROCESSOR_FEATURE_TARGET_FIRST(feature) #feature
#define PROCESSOR_FEATURE_TARGET_NEXT(feature) "," #feature
#define PROCESSOR_FEATURE_HAS_FIRST(feature) processor_has(processor_feature::feature)
#define PROCESSOR_FEATURE_HAS_NEXT(feature) &&processor_has(processor_feature::feature)
#define PROCESSOR_FEATURE_NAME_FIRST(feature) #feature
#define PROCESSOR_FEATURE_NAME_NEXT(feature) ", " #feature

// The attribute that lets a function use the list's instructions.
#define TARGET_FEATURES(LIST) \
  __attribute__((target(LIST(PROCESSOR_FEATURE_TARGET_FIRST, PROCESSOR_FEATURE_TARGET_NEXT))))
// Whether this processor (and its operating system) has every feature of
// the list.
#define PROCESSOR_HAS(LIST) (LIST(PROCESSOR_FEATURE_HAS_FIRST, PROCESSOR_FEATURE_HAS_NEXT))
// The list's features as one string: "avx512f, avx512bw, ...".
#define FEATURE_NAMES(LIST) LIST(PROCESSOR_FEATURE_NAME_FIRST, PROCESSOR_FEATURE_NAME_NEXT)

// The AVX-512 code (the AVX-512 kernel and the vector sweep) takes these in
// place of TARGET_FEATURES and PROCESSOR_HAS, and includes its intrinsics as
// AVX512_INTRINSICS. In a build that only the tests have
// (FACTORIAL_AVX512_EMULATED), that code is compiled as plain baseline code
// against an emulation of the intrinsics (tests/emulation), which every
// processor runs.
#ifdef FACTORIAL_AVX512_EMULATED
#define AVX512_TARGET_FEATURES(LIST)
#define PROCESSOR_RUNS_AVX512(LIST) true
#define AVX512_INTRINSICS "avx512_emulation.h"
#else
#define AVX512_TARGET_FEATURES(LIST) TARGET_FEATURES(LIST)
#define PROCESSOR_RUNS_AVX512(LIST) PROCESSOR_HAS(LIST)
#define AVX512_INTRINSICS <immintrin.h>
#endif
