#include "digit_store.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <ostream>

int32_t digit_store[DIGIT_CAPACITY];

namespace {

// The request checks keep every product inside the store, so reaching this
// means a fault in the program: stop rather than drop or overrun digits.
[[noreturn]] void stop_on_full_store() {
  std::fputs("factorial: the digit store is full; the product does not fit\n", stderr);
  std::abort();
}

}  // namespace

void reset_to_one() { digit_store[0] = 1; }

int32_t multiply_by(int32_t m, int32_t top) {
  assert(m >= 1 && top >= 0 && top < DIGIT_CAPACITY);
  // acc < 10 * m, far inside int32 for every multiplier the store can hold.
  int32_t carry = 0;
  for (int32_t k = 0; k <= top; ++k) {
    const int32_t acc = m * digit_store[k] + carry;
    digit_store[k] = acc % 10;
    carry = acc / 10;
    if (carry != 0 && k == top) {
      if (top == DIGIT_CAPACITY - 1) stop_on_full_store();
      ++top;
    }
  }
  return top;
}

void write_digits(int32_t top, std::ostream& stream) {
  // Digits go out in blocks of characters; the text is the same as writing
  // each digit as a decimal integer, at a fraction of the cost.
  char block[4096];
  int32_t filled = 0;
  for (int32_t k = top; k >= 0; --k) {
    block[filled++] = static_cast<char>('0' + digit_store[k]);
    if (filled == static_cast<int32_t>(sizeof block)) {
      stream.write(block, filled);
      filled = 0;
    }
  }
  stream.write(block, filled);
}

void clear_through(int32_t top) {
  for (int32_t k = 0; k <= top; ++k) digit_store[k] = 0;
}
