#include "each_engine.h"

#include <cctype>
#include <string_view>

void EachEngineTest::SetUp() {
  const std::string_view name = GetParam();
  if (name == "portable") {
    engine = &PORTABLE_ENGINE;
    return;
  }
  if (name == "NEON") {
    engine = neon_engine();
    if (engine == nullptr)
      GTEST_SKIP()
          << "the NEON kernel is built for arm64, and for x86-64 only in the emulated build (make neon-emulated)";
    return;
  }
  if (const char* reason = no_vector_code_reason()) GTEST_SKIP() << reason;
  if (name == "AVX2") {
    engine = avx2_engine();
    if (engine == nullptr) GTEST_SKIP() << "this processor lacks " << AVX2_ENGINE_FEATURES;
  } else {
    engine = avx512_engine();
    if (engine == nullptr) GTEST_SKIP() << "this processor lacks one of " << AVX512_ENGINE_FEATURES;
  }
}

const char* no_vector_code_reason() {
#if defined(FACTORIAL_SIMD)
  return nullptr;
#elif defined(__x86_64__)
  return "the vector sweep and kernels are not in this build (FACTORIAL_SIMD=OFF)";
#else
  return "the AVX2 and AVX-512 engines are for x86-64 processors only";
#endif
}

std::string engine_test_name(const ::testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char* c = info.param; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
  }
  return name;
}
