/*
 * Serves factorial requests one after another: memory is reserved once, then each pass prompts,
 * validates the reply, prepares the digit store, sets it to one and starts the run. Rejected
 * replies are dealt with inside the reader, so the loop sees only numbers from 0 to N_MAX. No
 * value means that output failed and ends with status 1, while 0 ends normally.
 */
#include "dialogue/main_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialogue/console.h"
#include "dialogue/factorial_run.h"
#include "platform/reserved_memory.h"
#include "store/digit_store.h"

namespace {

// Reserves the memory the program keeps for its life (reserved_memory.h);
// where the system refuses it, says so on standard error, how much and
// why, and returns false.
bool memory_reserved() {
  if (reserve_held_memory()) return true;
  // Kept at once, since the calls below may overwrite errno.
  const int reason = errno;
  constexpr std::size_t MIB = std::size_t{1} << 20;
  // The size is rounded up to whole MiB: 2.5 MiB is reported as 3.
  std::fprintf(console.err, "factorial: cannot reserve %zu MiB for the digit store and its scratch: %s\n",
               (held_bytes() + MIB - 1) / MIB, std::strerror(reason));
  return false;
}

}  // namespace

std::optional<int32_t> read_request() {
  for (;;) {
    write_out("Enter number to work out: (0 to exit)\n\n");
    // The flush shows the prompt before the read waits; ferror also catches an earlier write that
    // failed.
    if (std::fflush(console.out) != 0 || std::ferror(console.out) != 0) {
      std::fputs("factorial: standard output could not be written\n", console.err);
      return std::nullopt;
    }
    int32_t n = 0;
    if (read_whole_number(n)) {
      if (n >= 0 && n <= N_MAX) return n;
      if (n < 0) {
        write_out("Negative numbers have no factorial; ");
      } else {
        std::fprintf(console.out, "Too big, the largest number is %d; ", N_MAX);
      }
    } else if (input_ended()) {
      return 0;
    } else {
      write_out("That's not a number; ");
    }
    if (!drop_rest_of_line()) return 0;
  }
}

int main_loop() { return main_loop_with(RUN_ENGINE, PORTABLE_ENGINE); }

int main_loop_with(const run_engine& engine, const run_engine& fallback) {
  if (!memory_reserved()) return 1;
  write_out("Factorial!\nMade by Quennvald - Written in C++\n\n\n");
  for (;;) {
    const std::optional<int32_t> n = read_request();
    if (!n) return 1;
    if (*n == 0) return 0;
    prepare_store_for(factorial_digit_count(*n));
    reset_to_one();
    if (!run_factorial(*n, engine, fallback)) return RESULT_CHECK_FAILED_STATUS;
    write_out("\n\nDone...\n");
  }
}
