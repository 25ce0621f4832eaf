// What the tests read back from the digit store after a pass: its digits as
// text, that clearing it leaves no slot the pass wrote behind, and how the
// pass meets the store's last slot.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The digits of slots `top` down to 0, most significant first, as the
// program lists them.
std::string store_text(int32_t top);

// Clears slots 0 to `top` and checks that every slot up to WRITTEN_SPAN
// above `top` is then 0: no pass leaves a digit above the `top` it returns
// (the portable sweep writes whole limbs, the vector sweep whole segments,
// the transform pass whole limbs of seven digits, none as far as this).
void expect_cleared_after(int32_t top);

inline constexpr int32_t WRITTEN_SPAN = 128;

// The store's last slot, reached and passed by a pass that multiplies the
// held value by 2 * 10^shift (`times_two_shifted`, which takes the `top` and
// returns the new one). Reached: 5 * 10^(DIGIT_CAPACITY - 2 - shift) becomes
// 10^(DIGIT_CAPACITY - 1), whose top digit is in the last slot, with every
// slot below it 0; the store is cleared after. Passed: a value whose top
// digit sits `shift` slots below the last one cannot be doubled there, and
// the program stops with its message.
void expect_product_reaching_the_last_slot(int32_t shift, const std::function<int32_t(int32_t)>& times_two_shifted);
void expect_product_beyond_the_last_slot_stops(int32_t shift, const std::function<int32_t(int32_t)>& times_two_shifted);
