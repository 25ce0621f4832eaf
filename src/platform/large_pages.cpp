#include "platform/large_pages.h"

#include <cassert>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
// Linux's number for it, where the C library's headers are older than 6.1.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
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
  static_cast<void>(small_pages_written);
#endif
}

void release_pages(void* begin, std::size_t bytes) {
  assert(reinterpret_cast<std::uintptr_t>(begin) % LARGE_PAGE_BYTES == 0 && bytes % LARGE_PAGE_BYTES == 0);
#if defined(__linux__)
  // Refused only for memory that is not the program's; these arrays are.
  static_cast<void>(madvise(begin, bytes, MADV_DONTNEED));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}
