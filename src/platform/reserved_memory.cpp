#include "platform/reserved_memory.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>

#include "platform/large_pages.h"

namespace {

// More blocks than the program holds.
constexpr int MOST_BLOCKS = 16;

// Constant-initialized, so that they are there before any module's
// initializer holds a block, whatever the order the modules load in.
held_block blocks[MOST_BLOCKS];
int block_count = 0;
bool reserved = false;

std::size_t aligned(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// The blocks laid out one after another from an address aligned to
// LARGE_PAGE_BYTES: the bytes they take.
std::size_t laid_out_bytes() {
  std::size_t end = 0;
  for (int k = 0; k < block_count; ++k) end = aligned(end, blocks[k].alignment) + blocks[k].bytes;
  return end;
}

}  // namespace

bool hold_block(const held_block& block) {
  assert(!reserved && block_count < MOST_BLOCKS);
  assert(block.alignment != 0 && (block.alignment & (block.alignment - 1)) == 0 && block.alignment <= LARGE_PAGE_BYTES);
  blocks[block_count++] = block;
  return true;
}

std::size_t held_bytes() { return laid_out_bytes() + LARGE_PAGE_BYTES; }

bool reserve_held_memory() {
  if (reserved) return true;
  // A mapping's start is aligned to a small page; a large page more lets
  // the blocks start at a large page's.
  void* const mapping = mmap(nullptr, held_bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  char* const start =
      static_cast<char*>(mapping) + (aligned(reinterpret_cast<std::uintptr_t>(mapping), LARGE_PAGE_BYTES) -
                                     reinterpret_cast<std::uintptr_t>(mapping));
  std::size_t offset = 0;
  for (int k = 0; k < block_count; ++k) {
    offset = aligned(offset, blocks[k].alignment);
    blocks[k].place(blocks[k].owner, start + offset);
    offset += blocks[k].bytes;
  }
  reserved = true;
  return true;
}
