// The digits of a limb by multiplications instead of divisions, as the
// vector kernels split limbs into the store's digits: floor(x / d) =
// floor(x * BY_d / 2^BY_d_SHIFT) for every x that the split meets at that
// step. The split takes a narrow limb (below NTT_LIMB_BASE = 10^7) or the
// low eight digits of a wide one (below 10^8, wide_limb_split.h).
#pragma once

#include <array>
#include <cstdint>

// x / 10^4 for the limb itself (x < 10^8), in 64-bit lanes.
inline constexpr uint64_t BY_TEN_THOUSAND = 3'518'437'209;
inline constexpr int BY_TEN_THOUSAND_SHIFT = 45;

// The quotient only steps at multiples of 10^4, so those and the values
// just below them are the borders to check.
constexpr bool divides_by_ten_thousand_below_10_to_8() {
  for (uint64_t q = 0; q <= 10'000; ++q) {
    const uint64_t at = q * 10'000;
    if (at < 100'000'000 && ((at * BY_TEN_THOUSAND) >> BY_TEN_THOUSAND_SHIFT) != q) return false;
    if (at > 0 && (((at - 1) * BY_TEN_THOUSAND) >> BY_TEN_THOUSAND_SHIFT) != q - 1) return false;
  }
  return true;
}
static_assert(divides_by_ten_thousand_below_10_to_8());
// x / 100 for either four-digit part (x < 10^4), in 32-bit lanes.
inline constexpr uint32_t BY_HUNDRED = 5243;
inline constexpr int BY_HUNDRED_SHIFT = 19;
// x / 10 for a two-digit part (x < 100), in 16-bit lanes.
inline constexpr uint16_t BY_TEN = 103;
inline constexpr int BY_TEN_SHIFT = 10;

// The eight bytes that a kernel's split leaves in a limb's 64-bit lane, by
// the steps it takes: 10^4 splits the limb into two four-digit parts, 100
// each part into two-digit parts, and 10 those into digits, so byte k is
// digit k (least significant first) and byte 7 is 0. Each product stays
// within its lane: limb * BY_TEN_THOUSAND < 2^64, x * BY_HUNDRED < 2^32 for
// x < 10^4, and x * BY_TEN < 2^16 for x < 100.
constexpr std::array<uint8_t, 8> split_by_multiplication(uint32_t limb) {
  const auto high4 = static_cast<uint32_t>((uint64_t{limb} * BY_TEN_THOUSAND) >> BY_TEN_THOUSAND_SHIFT);
  const uint32_t fours[2] = {limb - high4 * 10'000, high4};
  std::array<uint8_t, 8> bytes{};
  for (int part = 0; part < 2; ++part) {
    const uint32_t high2 = (fours[part] * BY_HUNDRED) >> BY_HUNDRED_SHIFT;
    const uint32_t twos[2] = {fours[part] - high2 * 100, high2};
    for (int half = 0; half < 2; ++half) {
      const auto high1 = static_cast<uint16_t>(static_cast<uint16_t>(twos[half] * BY_TEN) >> BY_TEN_SHIFT);
      bytes[4 * part + 2 * half] = static_cast<uint8_t>(twos[half] - high1 * 10);
      bytes[4 * part + 2 * half + 1] = static_cast<uint8_t>(high1);
    }
  }
  return bytes;
}
