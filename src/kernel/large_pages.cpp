#include "kernel/large_pages.h"

#include <cassert>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
// Linux's number for it, where the C library's headers are older than 6.1.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
#endif

#if defined(__linux__)
// The program's code, which the linker brackets with these.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

// Maps the program's code in one call, before any other start-up code
// runs: a start-up reaches some dozens of its pages, scattered over the
// code, and each first reach would be a fault of its own, several
// microseconds on the virtual machines measured. The pages come from the
// file's cache, and mapping them needs no fresh memory. Refused before
// Linux 5.14, where it changes nothing.
__attribute__((constructor(101))) void map_program_code() {
  constexpr std::uintptr_t PAGE_BYTES = 4096;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(__executable_start) / PAGE_BYTES * PAGE_BYTES;
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(etext);
  static_cast<void>(madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ));
}

}  // namespace
#endif

void ask_for_large_pages_for(void* begin, std::size_t bytes, std::size_t room, large_page_use& use) {
  assert(bytes <= room && reinterpret_cast<std::uintptr_t>(begin) % LARGE_PAGE_BYTES == 0);
  if (bytes <= use.bytes) return;
  std::size_t to = bytes / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  if (bytes - to >= LARGE_PAGE_BYTES / 2 && to + LARGE_PAGE_BYTES <= room) to += LARGE_PAGE_BYTES;
  // An earlier use that went past what it asked for wrote small pages in
  // the large page from `asked` on, and in no other.
  const bool small_pages_written = use.bytes > use.asked;
  const std::size_t from = use.asked;
  use.bytes = bytes;
  if (to <= from) return;
  use.asked = to;
  char* const start = static_cast<char*>(begin) + from;
#if defined(__linux__)
  // Refused only where the system has no such pages; the array works the
  // same either way, so the answers are not needed.
  static_cast<void>(madvise(start, to - from, MADV_HUGEPAGE));
  if (small_pages_written) static_cast<void>(madvise(start, LARGE_PAGE_BYTES, MADV_COLLAPSE));
#else
  static_cast<void>(start);
#endif
}
