// The console pointed at strings while a test runs the dialogue.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogue/console.h"

// Points the console's streams at memory for the life of one object: its
// input reads `input`, and what it writes to its output and error can be
// read back.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(const std::string& input) : input_(input), saved_(console) {
    // A stream over no bytes at all is refused; an empty input is /dev/null.
    console.in = input_.empty() ? std::fopen("/dev/null", "r") : fmemopen(input_.data(), input_.size(), "r");
    console.out = open_memstream(&output_, &output_size_);
    console.err = open_memstream(&errors_, &errors_size_);
    if (console.in == nullptr || console.out == nullptr || console.err == nullptr) std::abort();
    clear_input();
  }
  ~ConsoleCapture() {
    std::fclose(console.in);
    std::fclose(console.out);
    std::fclose(console.err);
    std::free(output_);
    std::free(errors_);
    console = saved_;
    clear_input();
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string output() { return written(console.out, output_, output_size_); }
  std::string errors() { return written(console.err, errors_, errors_size_); }
  std::string unread() {
    std::string rest;
    for (int c = std::getc(console.in); c != EOF; c = std::getc(console.in)) rest.push_back(static_cast<char>(c));
    return rest;
  }

  // Makes every later write to the output fail, as a full disk or a closed
  // terminal does.
  void fail_output() {
    std::fclose(console.out);
    console.out = std::fopen("/dev/full", "w");
    if (console.out == nullptr) std::abort();
  }

 private:
  static std::string written(std::FILE* stream, char* const& buffer, const std::size_t& size) {
    std::fflush(stream);
    return {buffer, size};
  }

  std::string input_;
  console_streams saved_;
  char* output_ = nullptr;
  std::size_t output_size_ = 0;
  char* errors_ = nullptr;
  std::size_t errors_size_ = 0;
};
