// Large pages for the long static arrays (the store, the long transforms'
// scratch, the strides' buffers): where the operating system backs memory
// with pages of LARGE_PAGE_BYTES on request, a first touch of that much
// takes one fault in place of 512, and the long transforms' columns, which
// stride through their arrays, miss the address cache far less. Where it
// does not (another system, or large pages turned off), the arrays keep
// ordinary pages.
//
// A run asks for them for what it is about to write, and for whole large
// pages only: the rest of an array, and the tail of what a run writes that
// would not fill a large page, keep small pages, so that a short run's
// resident memory is what it writes.
#pragma once

#include <cstddef>

inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{1} << 21;

// Asks for large pages for every whole large page inside [begin, begin +
// bytes) of a static array, before the run writes there; a page written
// before keeps its size. The answer changes nothing but speed.
void ask_for_large_pages_inside(void* begin, std::size_t bytes);
