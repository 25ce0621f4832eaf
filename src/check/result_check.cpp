#include "check/result_check.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "store/digit_store.h"
#include "store/full_product.h"

namespace {

// Requires: a, b < CHECK_PRIME. Returns a * b mod CHECK_PRIME. As 2^61 is 1
// modulo the prime, the product's bits from 61 up are added to its low 61
// bits, twice, and one subtraction leaves the sum below the prime.
uint64_t multiply_modulo(uint64_t a, uint64_t b) {
  const product_halves product = full_product(a, b);  // below 2^122
  const uint64_t once = (product.low & CHECK_PRIME) + (product.high << 3 | product.low >> 61);
  const uint64_t twice = (once & CHECK_PRIME) + (once >> 61);  // below 2^61 + 2
  return twice >= CHECK_PRIME ? twice - CHECK_PRIME : twice;
}

// Both residues are taken in this many chains of products side by side, so
// that the multiplications' latency does not bound the loops.
constexpr int32_t CHAINS = 4;

// The residue is taken GROUP_DIGITS digits at a time: a group's value is
// below 10^16 < CHECK_PRIME.
constexpr int32_t GROUP_DIGITS = 16;
constexpr uint64_t GROUP_SCALE = 10'000'000'000'000'000;
static_assert(GROUP_SCALE < CHECK_PRIME);

// The value of slots[0 .. 8), least significant first, below 10^8. Slots
// 2k and 2k + 1, each below 10, are read as one 64-bit word, whose product
// with EIGHT_DIGIT_FACTORS[k] holds 10^(2k) slot[2k] + 10^(2k + 1) slot[2k +
// 1] in its upper half and at most 9 * 10^(2k + 1) in its lower half; the
// four lower halves add up to less than 2^32, so the sum of the four
// products carries nothing into the upper half, which is the value.
constexpr uint64_t eight_digit_factor(int32_t k) {
  uint64_t low = 1;
  for (int32_t i = 0; i < 2 * k; ++i) low *= 10;
  return std::endian::native == std::endian::little ? (low << 32) + 10 * low : ((10 * low) << 32) + low;
}
constexpr uint64_t EIGHT_DIGIT_FACTORS[4] = {eight_digit_factor(0), eight_digit_factor(1), eight_digit_factor(2),
                                             eight_digit_factor(3)};

uint32_t eight_digits(const int32_t* slots) {
  uint64_t sum = 0;
  for (std::ptrdiff_t k = 0; k < 4; ++k) {
    uint64_t word = 0;
    std::memcpy(&word, slots + 2 * k, sizeof word);
    sum += word * EIGHT_DIGIT_FACTORS[k];
  }
  return static_cast<uint32_t>(sum >> 32);
}

// The value of slots[0 .. GROUP_DIGITS), least significant first.
uint64_t group_value(const int32_t* slots) {
  return eight_digits(slots) + uint64_t{100'000'000} * eight_digits(slots + 8);
}

// base^exponent modulo CHECK_PRIME, base below it.
uint64_t power_modulo(uint64_t base, int64_t exponent) {
  uint64_t result = 1;
  for (; exponent > 0; exponent /= 2, base = multiply_modulo(base, base))
    if (exponent % 2 != 0) result = multiply_modulo(result, base);
  return result;
}

// (a + b) modulo CHECK_PRIME, a and b below it.
uint64_t add_modulo(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum >= CHECK_PRIME ? sum - CHECK_PRIME : sum;
}

}  // namespace

uint64_t factorial_check_residue(int32_t n) {
  assert(n >= 0 && n < FACTORIAL_CHECK_LIMIT);
  // Consecutive multipliers in pairs, whose product stays below 2^60 <
  // CHECK_PRIME, and the pairs in four chains of products, so that the
  // multiplications' latency does not bound the loop.
  std::array<uint64_t, CHAINS> chains = {1, 1, 1, 1};
  int32_t m = 1;  // n < 2^30, so m + 2 * CHAINS stays far inside int32_t
  for (; m + 2 * CHAINS - 1 <= n; m += 2 * CHAINS) {
    for (int32_t chain = 0; chain < CHAINS; ++chain) {
      const int32_t first_multiplier = m + 2 * chain;
      const auto first = static_cast<uint64_t>(first_multiplier);
      chains[chain] = multiply_modulo(chains[chain], first * (first + 1));
    }
  }
  for (; m <= n; ++m) chains[0] = multiply_modulo(chains[0], static_cast<uint64_t>(m));
  return multiply_modulo(multiply_modulo(chains[0], chains[1]), multiply_modulo(chains[2], chains[3]));
}

uint64_t store_check_residue(int32_t top) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  // The digits above the highest whole group, one at a time (together below
  // 10^15), then whole groups one at a time until the rest come in fours.
  const std::ptrdiff_t groups = (top + 1) / GROUP_DIGITS;
  uint64_t head = 0;
  for (std::ptrdiff_t k = top; k >= groups * GROUP_DIGITS; --k)
    head = head * 10 + static_cast<uint64_t>(digit_store[k]);
  std::ptrdiff_t group = groups;
  for (; group % CHAINS != 0; --group)
    head = add_modulo(multiply_modulo(head, GROUP_SCALE), group_value(digit_store + (group - 1) * GROUP_DIGITS));
  // The groups below in CHAINS chains that do not wait on one another: chain
  // c takes the groups g with g % CHAINS == c, each step scaling by
  // GROUP_SCALE^CHAINS, so that the whole is the sum of chain c times
  // GROUP_SCALE^c, and the head times GROUP_SCALE^group.
  const uint64_t step = power_modulo(GROUP_SCALE, CHAINS);
  std::array<uint64_t, CHAINS> chains{};
  for (; group > 0; group -= CHAINS) {
    const int32_t* first = digit_store + (group - CHAINS) * GROUP_DIGITS;
    for (std::ptrdiff_t c = 0; c < CHAINS; ++c)
      chains[c] = add_modulo(multiply_modulo(chains[c], step), group_value(first + c * GROUP_DIGITS));
  }
  uint64_t residue = chains[CHAINS - 1];
  for (std::ptrdiff_t c = CHAINS - 2; c >= 0; --c)
    residue = add_modulo(multiply_modulo(residue, GROUP_SCALE), chains[c]);
  return add_modulo(residue, multiply_modulo(head, power_modulo(GROUP_SCALE, groups - groups % CHAINS)));
}

bool store_holds_factorial(int32_t top, int32_t n) {
  assert(top >= 0 && top < DIGIT_CAPACITY);
  return top + 1 == factorial_digit_count(n) && digit_store[top] != 0 &&
         store_check_residue(top) == factorial_check_residue(n);
}
