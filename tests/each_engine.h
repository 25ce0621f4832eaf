// Runs a test suite once with each engine of the registry (run_engine.h).
// Where this build or processor lacks an engine, its tests are skipped and
// say why.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_engine.h"

class EachEngineTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  const run_engine* engine = nullptr;
};

// The registry's engines by name, for INSTANTIATE_FOR_EVERY_ENGINE.
std::vector<const char*> engine_names();

// Why this build has no x86-64 vector sweep, for a skip message; nullptr
// where it has it.
const char* no_vector_code_reason();

// The test name for an engine's name: its letters and digits.
std::string engine_test_name(const ::testing::TestParamInfo<const char*>& info);

#define INSTANTIATE_FOR_EVERY_ENGINE(suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(engine_names()), engine_test_name)
