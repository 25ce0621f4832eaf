#include "dialogue/console.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

console_streams console = {stdin, stdout, stderr};

namespace {

struct input_state {
  bool failing = false;
  bool ended = false;
};
input_state input;

// The next character, or EOF, which also marks the input ended.
int next_character() {
  const int c = std::getc(console.in);
  if (c == EOF) input.ended = true;
  return c;
}

// Puts back a character that next_character gave and the read does not take.
void put_back(int c) {
  if (c != EOF) std::ungetc(c, console.in);
}

// Skips white space (the C locale's: the program sets no other) and
// returns the first other character, or EOF.
int first_after_space() {
  int c = next_character();
  while (c != EOF && std::isspace(c) != 0) c = next_character();
  return c;
}

// Whether a read may start: the input neither failing nor ended. A read
// that may not fails, and flushes nothing.
bool may_read() {
  if (input.failing || input.ended) {
    input.failing = true;
    return false;
  }
  std::fflush(console.out);
  return true;
}

}  // namespace

bool read_whole_number(int32_t& value) {
  value = 0;
  if (!may_read()) return false;
  int c = first_after_space();
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = next_character();
  // The magnitude, held no further than one past the largest that fits, so
  // that any longer run of digits still reads to its end.
  constexpr int64_t BEYOND = int64_t{INT32_MAX} + 2;
  int64_t magnitude = 0;
  bool any_digit = false;
  while (c >= '0' && c <= '9') {
    any_digit = true;
    magnitude = std::min(magnitude * 10 + (c - '0'), BEYOND);
    c = next_character();
  }
  put_back(c);
  if (!any_digit) {
    input.failing = true;
    return false;
  }
  const int64_t number = negative ? -magnitude : magnitude;
  if (number > INT32_MAX || number < INT32_MIN) {
    value = number > 0 ? INT32_MAX : INT32_MIN;
    input.failing = true;
    return false;
  }
  value = static_cast<int32_t>(number);
  return true;
}

bool read_word(std::string& word) {
  word.clear();
  if (!may_read()) return false;
  int c = first_after_space();
  if (c == EOF) {
    input.failing = true;
    return false;
  }
  while (c != EOF && std::isspace(c) == 0) {
    word.push_back(static_cast<char>(c));
    c = next_character();
  }
  put_back(c);
  return true;
}

bool input_ended() { return input.ended; }

bool drop_rest_of_line() {
  clear_input();
  std::fflush(console.out);
  int c = next_character();
  while (c != EOF && c != '\n') c = next_character();
  return !input.ended;
}

void clear_input() { input = {}; }

void write_out(const char* text) { std::fputs(text, console.out); }
