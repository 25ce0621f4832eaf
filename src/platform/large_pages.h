// Large pages for the long static arrays (the store, the long transforms'
// scratch, the strides' buffers): where the operating system backs memory
// with pages of LARGE_PAGE_BYTES on request, a first touch of that much
// takes one fault in place of 512, and the long transforms' columns, which
// stride through their arrays, miss the address cache far less. Where it
// does not (another system, or large pages turned off), the arrays keep
// ordinary pages.
//
// A run asks for them for what it is about to write: the whole large pages
// inside it, and the last, partly filled one where the run fills at least
// half of it (512 small faults, at several microseconds each on the
// virtual machines measured, cost more than clearing a large page). The
// rest of an array, and a tail that fills less, keep small pages, so that a
// short run's resident memory is what it writes, give or take 1 MB an
// array.
#pragma once

#include <cstddef>

inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{1} << 21;

// How much of one array, from its start, the runs have asked large pages
// for so far.
struct large_page_use {
  std::size_t bytes = 0;  // the longest use
  std::size_t asked = 0;  // the bytes asked for, a whole number of large pages
};

// Asks for large pages, as above, for the first `bytes` of a static array
// aligned to LARGE_PAGE_BYTES with room for `room` bytes, before a run
// writes them. Where an earlier, shorter use left small pages in a large
// page that this one reaches past, that page is made one large page (Linux
// 6.1 and later). Records the use in `use`; asks nothing where an earlier
// use reached as far. The answer changes nothing but speed.
// Requires: bytes <= room.
void ask_for_large_pages_for(void* begin, std::size_t bytes, std::size_t room, large_page_use& use);

// Hands the pages of [begin, begin + bytes) back to the system, so that they
// no longer count as the program's memory: what they held is lost, and the
// next touch takes a fresh page, cleared. Where the system has no such call,
// it does nothing.
// Requires: begin and bytes whole numbers of LARGE_PAGE_BYTES.
void release_pages(void* begin, std::size_t bytes);
