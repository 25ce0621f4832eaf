// Runs a test suite once with each run engine (run_engine.h): portable, AVX2,
// AVX-512 and NEON. Where this build or processor lacks an engine, its tests are
// skipped and say why.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "run/run_engine.h"

class EachEngineTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  const run_engine* engine = nullptr;
};

// Why this build has no x86-64 vector sweep and kernels, for a skip message; nullptr
// where it has them.
const char* no_vector_code_reason();

// The test name for an engine's name: its letters and digits.
std::string engine_test_name(const ::testing::TestParamInfo<const char*>& info);

#define INSTANTIATE_FOR_EVERY_ENGINE(suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values("portable", "AVX2", "AVX-512", "NEON"), engine_test_name)
