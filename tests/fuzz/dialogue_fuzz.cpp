// Fuzz target: arbitrary bytes as everything a user could type through the
// whole dialogue (requests, save answers, file names), with standard input and
// output redirected to memory. After each input the program must have ended
// through its normal path and left the store holding exactly 1.
//
// Inputs are skipped (and kept out of the corpus) when they
//  - hold a run of more than three digits: a request of 1000 or more takes too
//    long for fuzzing, and larger requests are covered by the ordinary tests;
//  - hold a '/': every file name then stays inside the scratch directory that
//    LLVMFuzzerInitialize makes the current directory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "../console_capture.h"
#include "dialogue/main_loop.h"
#include "platform/reserved_memory.h"
#include "store/digit_store.h"

namespace {

// The highest slot any accepted input can write: 999! has 2565 digits, and a
// sweep writes up to a few limbs past its top.
constexpr int32_t SLOTS_WRITTEN = 4000;

bool skipped(const std::string& input) {
  if (input.find('/') != std::string::npos) return true;
  int digit_run = 0;
  for (char c : input) {
    digit_run = (c >= '0' && c <= '9') ? digit_run + 1 : 0;
    if (digit_run > 3) return true;
  }
  return false;
}

bool store_holds_exactly_one() {
  if (digit_store[0] != 1) return false;
  for (int32_t k = 1; k < SLOTS_WRITTEN; ++k) {
    if (digit_store[k] != 0) return false;
  }
  return true;
}

void remove_saved_files() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char scratch[] = "/tmp/factorial_fuzz_XXXXXX";
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0 || !reserve_held_memory()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (skipped(input)) return -1;
  int status = 0;
  {
    ConsoleCapture console(input);
    status = main_loop();
  }
  remove_saved_files();
  if (status != 0) {
    std::cerr << "main_loop returned " << status << '\n';
    std::abort();
  }
  reset_to_one();
  if (!store_holds_exactly_one()) {
    std::cerr << "the store does not hold exactly 1 after reset_to_one\n";
    std::abort();
  }
  return 0;
}
