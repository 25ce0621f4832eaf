#include "result_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "digit_store.h"
#include "factorial_run.h"

namespace {

// Reports a phase that failed; `error` is the errno it left, 0 if none.
void report_not_saved(const std::string& name, int error) {
  std::cout << "\n\nNot saved! Could not write " << name;
  if (error != 0) std::cout << ": " << std::strerror(error);
  std::cout << '\n';
}

// Creates or truncates the file and writes lines 1 to 7. Returns true when the
// header was written and closed; false with errno at the system's reason (0
// if it gave none) otherwise.
bool write_header(const std::string& name, int32_t n) {
  errno = 0;
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  file << "*****  FACTORIAL!! PROGRAM *****\n********************************\nBy Quennvald\n\nFactorial of - " << n
       << " - Is:\n\n\n";
  file.close();  // a write that fails only when the buffer is flushed shows here
  return !file.fail();
}

// Appends lines 8 to 13: the digits, their count and the time sentence.
// Returns as write_header does.
bool write_body(const std::string& name, int32_t top, int32_t elapsed_seconds) {
  errno = 0;
  std::ofstream file(name, std::ios::out | std::ios::app);
  if (!file.is_open()) return false;
  write_digits(top, file);
  file << "\n\n******************\nThere are " << top + 1 << " digits.";
  report_elapsed(file, elapsed_seconds);
  file.close();
  return !file.fail();
}

}  // namespace

void offer_save(int32_t top, int32_t n, int32_t elapsed_seconds) {
  int32_t answer = 0;
  std::cout << "\n\nDo you want to save? 1 0r 0\n";
  std::cin >> answer;
  if (answer == 0) {
    std::cout << "\n\nNot saving...\n";
    return;
  }
  std::cout << "\n\nEnter file name to output, Remember to include file extension\n";
  std::string name;
  if (!(std::cin >> name)) {
    std::cout << "\n\nNot saved! No file name was given\n";
    return;
  }
  if (!write_header(name, n) || !write_body(name, top, elapsed_seconds)) {
    report_not_saved(name, errno);
    return;
  }
  std::cout << "\n\nSaved!\n";
}
