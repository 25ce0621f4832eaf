/*
 * Times a run on the monotonic clock, which system clock changes cannot disturb, and prints the
 * length.
 */
#include "dialogue/elapsed_time.h"

#include <cstdio>

int32_t seconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

void report_elapsed(std::FILE* stream, int32_t elapsed_seconds) {
  // Divisions truncate: 3725 seconds print as 3725, 62 and 1.
  std::fprintf(stream, "\nIt took %d seconds or %d minutes or %d hours\n\n", elapsed_seconds, elapsed_seconds / 60,
               elapsed_seconds / 60 / 60);
}
