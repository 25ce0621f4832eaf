// The standard streams pointed at strings while a test runs the dialogue.
#pragma once

#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

// Points the standard streams at strings for the life of one object.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(const std::string& input) : input_(input) {
    old_in_ = std::cin.rdbuf(input_.rdbuf());
    old_out_ = std::cout.rdbuf(output_.rdbuf());
    old_err_ = std::cerr.rdbuf(errors_.rdbuf());
  }
  ~ConsoleCapture() {
    std::cin.rdbuf(old_in_);
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
    std::cin.clear();
    std::cout.clear();
  }
  std::string output() const { return output_.str(); }
  std::string errors() const { return errors_.str(); }
  std::string unread() { return {std::istreambuf_iterator<char>(input_), {}}; }

 private:
  std::istringstream input_;
  std::ostringstream output_;
  std::ostringstream errors_;
  std::streambuf* old_in_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
};
