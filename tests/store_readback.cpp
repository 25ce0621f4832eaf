/*
 * Helpers that read the global digit store back as text and check its state after a pass, both
 * just above `top` and at the store's last slot.
 */
#include "store_readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kernel/transform_kernel.h"
#include "store/digit_store.h"

std::string store_text(int32_t top) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* const text = open_memstream(&buffer, &size);
  write_digits(PORTABLE_KERNEL, top, text);
  // The stream sets `buffer` and `size` reliably only once flushed or closed, so the close comes
  // before the copy; the buffer is then the caller's to free.
  std::fclose(text);
  std::string digits(buffer, size);
  std::free(buffer);
  return digits;
}

void expect_cleared_after(int32_t top) {
  clear_through(top);
  const int32_t end = std::min(DIGIT_CAPACITY, top + WRITTEN_SPAN);
  for (int32_t k = 0; k < end; ++k) ASSERT_EQ(digit_store[k], 0) << "slot " << k << ", top " << top;
}

void expect_product_reaching_the_last_slot(int32_t shift, const std::function<int32_t(int32_t)>& times_two_shifted) {
  // With shift 0, the 5 doubles to 10: a 0 stays here and the 1 carries into the last slot.
  digit_store[DIGIT_CAPACITY - 2 - shift] = 5;
  const int32_t top = times_two_shifted(DIGIT_CAPACITY - 2 - shift);
  EXPECT_EQ(top, DIGIT_CAPACITY - 1);
  EXPECT_EQ(digit_store[DIGIT_CAPACITY - 1], 1);
  EXPECT_TRUE(std::all_of(digit_store, digit_store + DIGIT_CAPACITY - 1, [](int32_t digit) { return digit == 0; }));
  clear_through(DIGIT_CAPACITY - 1);
}

void expect_product_beyond_the_last_slot_stops(int32_t shift,
                                               const std::function<int32_t(int32_t)>& times_two_shifted) {
  // The statement runs in a child process, so the planted 9 never reaches this process's store.
  EXPECT_DEATH(
      {
        digit_store[DIGIT_CAPACITY - 1 - shift] = 9;
        times_two_shifted(DIGIT_CAPACITY - 1 - shift);
      },
      "the digit store is full");
}
