// The console: the dialogue's standard input, output and error, through the
// C library's streams. A number or a word is read by the rules of C++'s
// formatted extraction (operator>> into an int32_t or a std::string), with
// its lasting failure, so that the dialogue answers every input as those
// rules would; and the program starts without the C++ streams, whose set-up
// costs a short run more than its arithmetic (doc/performance-history.md,
// Small runs).
//
// Like the streams it stands for, the input keeps a state: a read that fails
// leaves it failing, so that every read after it fails too until
// drop_rest_of_line clears it; a read that meets the end of the input leaves
// it ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Where the dialogue reads and writes: the process's standard streams,
// unless a test points them elsewhere (and then calls clear_input).
struct console_streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
};
extern console_streams console;

// Reads a whole number as operator>> reads an int32_t: skips white space,
// then takes an optional + or - and the decimal digits after it; the first
// character that is not part of the number stays unread. Returns false,
// and leaves the input failing, where there is no digit (`value` 0), where
// the number lies outside int32_t (`value` the nearer end of its range), or
// where the input was failing or ended already (`value` 0). Flushes
// console.out first, so that a prompt is seen before the program waits.
bool read_whole_number(int32_t& value);

// Reads a word as operator>> reads a std::string: skips white space, then
// takes every character up to the next white space, which stays unread, or
// the end of the input. Returns false, and leaves the input failing, where
// the input ends before the word's first character, or was failing or ended
// already. Flushes console.out first.
bool read_word(std::string& word);

// Whether a read has met the end of the input.
bool input_ended();

// Clears a failed read and drops the rest of the input line, newline
// included. Returns false if the input ended meanwhile.
bool drop_rest_of_line();

// Sets the input's state back to good, as a fresh input has it.
void clear_input();

// Writes `text` to console.out.
void write_out(const char* text);
