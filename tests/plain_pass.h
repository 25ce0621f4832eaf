// The straightforward one-digit pass, kept beside the fast engine as its
// oracle and as the benchmark's baseline. Both work on any array of one
// decimal digit per slot, least significant first, whose slots above `top`
// are 0, and return the new `top`.
#pragma once

#include <cstdint>
#include <string>

// Multiplies by `m` one slot at a time in signed 32-bit arithmetic, taking the
// carry as (acc - acc % 10) / 10, exactly as the program first did it.
// Requires: 1 <= m <= 214748364, so that acc < 10 * m fits.
int32_t oracle_multiply_by(int32_t* digits, int32_t m, int32_t top);

// The same pass written plainly, with the carry as acc / 10.
int32_t plain_multiply_by(int32_t* digits, int32_t m, int32_t top);

// The digits of slots `top` down to 0 of `digits`, most significant first,
// as text: what the program lists for the same value.
std::string digits_text(const int32_t* digits, int32_t top);
