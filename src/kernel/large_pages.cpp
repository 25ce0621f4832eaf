#include "kernel/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void ask_for_large_pages(void* begin, std::size_t bytes) {
#if defined(__linux__)
  // Refused only where the system has no such pages; the array works the
  // same either way, so the answer is not needed.
  static_cast<void>(madvise(begin, bytes, MADV_HUGEPAGE));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

void ask_for_large_pages_beyond_the_first(void* begin, std::size_t bytes) {
  ask_for_large_pages(static_cast<char*>(begin) + LARGE_PAGE_BYTES, bytes - LARGE_PAGE_BYTES);
}
