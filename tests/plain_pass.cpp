/*
 * Multiplies a number held one decimal digit per slot, in place, and turns such digits into text.
 */
#include "plain_pass.h"

int32_t oracle_multiply_by(int32_t* digits, int32_t m, int32_t top) {
  int32_t carry = 0;
  for (int32_t k = 0; k <= top; ++k) {
    const int32_t acc = m * digits[k] + carry;
    digits[k] = acc % 10;
    carry = (acc - acc % 10) / 10;
    // Raising top here gives a leftover carry its slot: digit 5 times 30 leaves 0 and carries 15,
    // so top goes from 0 to 2.
    if (carry != 0 && k >= top) ++top;
  }
  return top;
}

int32_t plain_multiply_by(int32_t* digits, int32_t m, int32_t top) {
  int32_t carry = 0;
  for (int32_t k = 0; k <= top; ++k) {
    const int32_t acc = m * digits[k] + carry;
    digits[k] = acc % 10;
    carry = acc / 10;
    if (carry != 0 && k >= top) ++top;
  }
  return top;
}

std::string digits_text(const int32_t* digits, int32_t top) {
  std::string text;
  for (int32_t k = top; k >= 0; --k) text += static_cast<char>('0' + digits[k]);
  return text;
}
