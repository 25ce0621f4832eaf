#include "kernel/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void ask_for_large_pages_inside(void* begin, std::size_t bytes) {
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t from = (first + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  const std::uintptr_t to = (first + bytes) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  if (to <= from) return;
#if defined(__linux__)
  // Refused only where the system has no such pages; the array works the
  // same either way, so the answer is not needed.
  static_cast<void>(madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE));
#endif
}
