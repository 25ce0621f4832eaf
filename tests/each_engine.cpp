/*
 * Looks up the engine a test is parameterised with by comparing names with the registry's rows,
 * and skips the test if that row yields no engine here. The other functions supply the parameter
 * list, skip messages and test names.
 */
#include "each_engine.h"

#include <cctype>
#include <string_view>

void EachEngineTest::SetUp() {
  const std::string_view name = GetParam();
  for (const engine_row& row : ENGINE_REGISTRY) {
    if (name != row.name) continue;
    engine = row.engine();
    if (engine == nullptr) GTEST_SKIP() << "the " << row.name << " engine needs " << row.needs;
    return;
  }
  FAIL() << "no engine is named " << name;
}

std::vector<const char*> engine_names() {
  std::vector<const char*> names;
  for (const engine_row& row : ENGINE_REGISTRY) names.push_back(row.name);
  return names;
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
  // GoogleTest refuses punctuation in these names, so "a-1" becomes "a1"; names differing in
  // punctuation alone would collide.
  for (const char* c = info.param; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
  }
  return name;
}
