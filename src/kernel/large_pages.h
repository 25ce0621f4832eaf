// Large pages for the long static arrays (the store, the long transforms'
// scratch): where the operating system backs memory with pages of
// LARGE_PAGE_BYTES on request, a first touch of that much takes one fault
// in place of 512, and the long transforms' columns, which stride through
// their arrays, miss the address cache far less. Where it does not (another
// system, or large pages turned off), the arrays keep ordinary pages.
#pragma once

#include <cstddef>

inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{1} << 21;

// Asks for large pages for the bytes [begin, begin + bytes) of a static
// array aligned to LARGE_PAGE_BYTES; the answer changes nothing but speed.
void ask_for_large_pages(void* begin, std::size_t bytes);

// Asks for large pages for all but the first LARGE_PAGE_BYTES of a static
// array aligned to LARGE_PAGE_BYTES: a short run, which touches only an
// array's start, would take longer to clear a large page than to use it.
// Requires: bytes > LARGE_PAGE_BYTES.
void ask_for_large_pages_beyond_the_first(void* begin, std::size_t bytes);
