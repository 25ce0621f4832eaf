#include "result_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "factorial_run.h"
#include "multiply/step_multiply.h"
#include "store/digit_store.h"

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// A fresh directory of this test's own, so that no file left by another run or another user is in the way.
std::filesystem::path fresh_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "factorial_test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return pattern;
}

TEST(ResultFileTest, DigitCountMatchesTheDigitLine) {
  const std::filesystem::path directory = fresh_directory();
  const std::filesystem::path path = directory / "result.txt";
  for (int32_t n : {1, 9, 25, 100, 1000}) {
    reset_to_one();
    const int32_t top = multiply_through(RUN_ENGINE.sweep, 1, n, 0);

    std::istringstream answers("1 " + path.string() + "\n");
    std::ostringstream console;
    std::streambuf* old_in = std::cin.rdbuf(answers.rdbuf());
    std::streambuf* old_out = std::cout.rdbuf(console.rdbuf());
    offer_save(top, n, 0);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    clear_through(top);

    ASSERT_NE(console.str().find("Saved!"), std::string::npos) << "n = " << n;
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(lines.size(), 13u) << "n = " << n;
    EXPECT_EQ(lines[4], "Factorial of - " + std::to_string(n) + " - Is:") << "n = " << n;
    EXPECT_EQ(lines[10], "There are " + std::to_string(lines[7].size()) + " digits.") << "n = " << n;
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
