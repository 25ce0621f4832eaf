// The digit store: the running product of a factorial run, held as one decimal
// digit per 32-bit slot, least significant digit first, in a process-wide array
// of fixed capacity reserved when the program loads.
//
// The store does not keep its own length. The caller keeps `top`, the slot of
// the most significant digit, and passes it to every operation that needs it.
// While a value is held, digit_store[top] is not 0 (unless the value is 0) and
// every slot above `top` is 0.
#pragma once

#include <cstdint>
#include <iosfwd>

inline constexpr int32_t DIGIT_CAPACITY = 100'000'000;

extern int32_t digit_store[DIGIT_CAPACITY];

// Sets slot 0 to 1, so that the store holds the value 1 with `top` 0.
// Requires: every other slot is 0 (as clear_through leaves it).
void reset_to_one();

// Multiplies the held value by `m` in place and returns the new `top`.
// Touches slots 0 to the new `top` and nothing above it. If the product would
// need more than DIGIT_CAPACITY digits, the program stops with a message on
// standard error before any slot beyond the last is written.
// Requires: 1 <= m; 0 <= top < DIGIT_CAPACITY.
int32_t multiply_by(int32_t m, int32_t top);

// Writes the digits of slots `top` down to 0 to `stream` as decimal text: no
// sign, separator or line break.
void write_digits(int32_t top, std::ostream& stream);

// Sets slots 0 to `top` to 0.
void clear_through(int32_t top);
