// The dialogue (the top of src/): the main loop, the run, the result file and
// the console they read and write; the layers below serve it, and it calls
// the run, check, store and platform layers.
//
// The console front end: the banner, the prompt-and-validate loop for the
// requested number, and the dispatch of each request. The only place that
// decides when the program ends.
#pragma once

#include <cstdint>
#include <optional>

#include "run/run_engine.h"

// The exit status of a program whose result failed its check with the
// engine the processor runs and with the portable one.
inline constexpr int RESULT_CHECK_FAILED_STATUS = 2;

// Reserves the memory the program keeps for its life (platform/
// reserved_memory.h), then serves requests from standard input until 0 or
// end of input, and returns the exit status: 0, 1 when the memory could not
// be reserved (then having said so on standard error, and written nothing
// to standard output) or standard output could not be written, or
// RESULT_CHECK_FAILED_STATUS. Each run takes RUN_ENGINE and falls back to
// PORTABLE_ENGINE (run_factorial).
int main_loop();

// main_loop with the engines that each run takes, so that the tests can run
// engines that fail on purpose.
int main_loop_with(const run_engine& engine, const run_engine& fallback);

// Writes the prompt and reads a whole number from standard input: optional
// blanks and empty lines, an optional + or -, decimal digits only; the first
// character that is not a digit ends the number and stays unread. A reply that
// is not such a number, or is outside the signed 32-bit range, is answered
// "That's not a number; ", one below 0 "Negative numbers have no factorial; ",
// one above N_MAX "Too big, the largest number is N_MAX; "; each rejection
// drops the rest of its input line and prompts again on the same line.
// Yields the number, from 0 to N_MAX; 0 also at end of input. Yields nothing,
// having said so on standard error, when standard output could not be written.
std::optional<int32_t> read_request();
