/*
 * Computes n! in the digit store, saves it through offer_save with scripted answers and compares
 * the whole file with text built here. The expected digits come from plain_multiply_by on an array
 * of its own, so a wrong digit from the sweep cannot slip into the expectation as well. The cases
 * share one temporary directory, removed at the end.
 */
#include "dialogue/result_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "dialogue/factorial_run.h"
#include "kernel/transform_kernel.h"
#include "plain_pass.h"
#include "run/first_stride.h"
#include "store/digit_store.h"

namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The digits of n!, most significant first, from the straightforward pass.
std::string plain_factorial_text(int32_t n) {
  // Room for the largest case, 1000!, which has 2568 digits; the pass needs the slots above `top`
  // to be 0.
  std::vector<int32_t> digits(3000, 0);
  digits[0] = 1;
  int32_t top = 0;
  for (int32_t m = 2; m <= n; ++m) top = plain_multiply_by(digits.data(), m, top);
  return digits_text(digits.data(), top);
}

// A fresh directory of this test's own, so that no file left by another run or another user is in the way.
std::filesystem::path fresh_directory() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "factorial_test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return pattern;
}

TEST(ResultFileTest, HoldsTheComputedDigitsTheirCountAndTheTime) {
  const std::filesystem::path directory = fresh_directory();
  const std::filesystem::path path = directory / "result.txt";
  // Minutes and hours are each the whole time rounded down, not remainders: 3725 seconds is 62
  // minutes and also 1 hour.
  const struct {
    int32_t n;
    int32_t elapsed_seconds;
    const char* time_sentence;
  } cases[] = {
      {1, 0, "It took 0 seconds or 0 minutes or 0 hours"},
      {9, 59, "It took 59 seconds or 0 minutes or 0 hours"},
      {25, 3725, "It took 3725 seconds or 62 minutes or 1 hours"},
      {100, 7199, "It took 7199 seconds or 119 minutes or 1 hours"},
      {1000, 86400, "It took 86400 seconds or 1440 minutes or 24 hours"},
  };
  for (const auto& c : cases) {
    reset_to_one();
    const int32_t top = multiply_through(RUN_ENGINE.sweep, 1, c.n, 0);

    std::string output;
    {
      // Every case saves to the same path, so the comparison below also shows that a save replaces
      // the earlier contents.
      ConsoleCapture console("1 " + path.string() + "\n");
      offer_save({&PORTABLE_KERNEL, top, c.n, c.elapsed_seconds});
      output = console.output();
    }
    // Cleared before the assertions, since a failed ASSERT leaves the test at once and would
    // strand the digits in the shared store.
    clear_through(top);

    ASSERT_NE(output.find("Saved!"), std::string::npos) << "n = " << c.n;
    const std::string digits = plain_factorial_text(c.n);
    const std::string expected =
        "*****  FACTORIAL!! PROGRAM *****\n********************************\nBy Quennvald\n\n"
        "Factorial of - " +
        std::to_string(c.n) + " - Is:\n\n\n" + digits + "\n\n******************\nThere are " +
        std::to_string(digits.size()) + " digits.\n" + c.time_sentence + "\n\n";
    EXPECT_EQ(file_text(path), expected) << "n = " << c.n;
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
