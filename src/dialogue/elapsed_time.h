// The time a run took, as the dialogue measures it and as it writes it: to
// the console after the listing, and into the result file's last line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

// The whole seconds of wall-clock time since `start`.
int32_t seconds_since(std::chrono::steady_clock::time_point start);

// Writes the elapsed-time sentence for `elapsed_seconds` to `stream`: the same
// duration in whole seconds, whole minutes and whole hours.
void report_elapsed(std::FILE* stream, int32_t elapsed_seconds);
