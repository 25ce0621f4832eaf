// The memory the program keeps for its whole life: the digit store and the
// long scratch of its products, some 600 MiB, which each module that owns
// such an array holds for life as the program loads (hold_for_life) and the
// program reserves at once as it starts (reserve_held_memory), in place of
// static arrays in the executable's image. A system that refuses that much
// (an address-space limit, strict overcommit) then refuses a call that the
// program answers with a message; with the arrays in the image it refused
// the program's start, and killed it by a signal before any of its code
// ran. The memory is reserved once, before any run, so a run allocates
// nothing; its pages are the system's zeroed pages, mapped as a run first
// touches them, as the image's were.
#pragma once

#include <cstddef>

// A block of held memory, as hold_for_life records it: its size and
// alignment, and where its address goes once it is reserved.
struct held_block {
  void* owner;                           // the owner's pointer, as `place` takes it
  void (*place)(void* owner, void* at);  // writes the block's address `at` to the owner's pointer
  std::size_t bytes;
  std::size_t alignment;
};

// Adds `block` to what reserve_held_memory reserves, and returns true.
// Requires: called before reserve_held_memory; block.alignment a power of
// two, at most LARGE_PAGE_BYTES (large_pages.h).
bool hold_block(const held_block& block);

// Holds `bytes` for life, aligned to `alignment`, for the array that
// `pointer` will point to once reserve_held_memory has reserved them;
// returns true, so that a namespace-scope initializer of the array's module
// can call it as the program loads. Until then `pointer` is nullptr.
template <typename element_type>
bool hold_for_life(element_type*& pointer, std::size_t bytes, std::size_t alignment) {
  return hold_block(
      {&pointer, [](void* owner, void* at) { *static_cast<element_type**>(owner) = static_cast<element_type*>(at); },
       bytes, alignment});
}

// Reserves every block held, zeroed, in one mapping, and points each
// owner's pointer at its block; returns true, also where an earlier call
// reserved them. Returns false, with errno saying why, where the system
// refuses, and leaves every pointer nullptr.
bool reserve_held_memory();

// The bytes reserve_held_memory asks the system for, alignment included.
std::size_t held_bytes();
