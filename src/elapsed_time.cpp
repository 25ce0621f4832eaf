/*
 * Measures elapsed time in whole seconds on a clock that never runs backwards, and words it as a
 * sentence.
 */
#include "elapsed_time.h"

#include <ostream>

int32_t seconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

void report_elapsed(std::ostream& stream, int32_t elapsed_seconds) {
  // Integer division drops remainders: 3725 seconds gives 62 minutes and 1 hour.
  stream << "\nIt took " << elapsed_seconds << " seconds or " << elapsed_seconds / 60 << " minutes or "
         << elapsed_seconds / 60 / 60 << " hours\n\n";
}
