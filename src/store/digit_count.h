// The digit counts of factorials, from logarithms computed here rather than
// by the maths library: the program then needs the C library alone, and its
// largest number is a constant of the build. Everything here is constexpr.
#pragma once

#include <cstdint>

inline constexpr long double NATURAL_LOG_2 = 0.693147180559945309417232121458176568L;
inline constexpr long double NATURAL_LOG_10 = 2.302585092994045684017991454684364208L;

// ln x for x >= 1, to within a few units in the last place of a long double:
// x = 2^e * f with f in [sqrt(1/2), sqrt(2)], and ln f = 2 atanh(t),
// t = (f - 1) / (f + 1), whose series in |t| <= 0.172 has shrunk below
// 10^-20 by its fourteenth term.
constexpr long double natural_log(long double x) {
  constexpr long double SQRT_2 = 1.414213562373095048801688724209698079L;
  int32_t exponent = 0;
  while (x >= 2) {
    x /= 2;
    ++exponent;
  }
  if (x > SQRT_2) {
    x /= 2;
    ++exponent;
  }
  const long double t = (x - 1) / (x + 1);
  const long double t_squared = t * t;
  long double power = t;
  long double series = 0;
  for (int32_t k = 0; k < 14; ++k) {
    series += power / (2 * k + 1);
    power *= t_squared;
  }
  return 2 * series + exponent * NATURAL_LOG_2;
}

// log10 n! for n >= 0: exact products up to 20!, which a uint64_t holds, and
// beyond that Stirling's series, whose first term left out is below
// 1 / (1188 n^9), 10^-15 at n = 21.
constexpr long double log10_factorial(int64_t n) {
  if (n <= 20) {
    uint64_t product = 1;
    for (int64_t m = 2; m <= n; ++m) product *= static_cast<uint64_t>(m);
    return natural_log(static_cast<long double>(product)) / NATURAL_LOG_10;
  }
  constexpr long double HALF_LOG_OF_2_PI = 0.918938533204672741780329736405617640L;
  const auto x = static_cast<long double>(n);
  const long double inverse = 1 / x;
  const long double inverse_squared = inverse * inverse;
  const long double correction =
      inverse * (1.0L / 12 - inverse_squared * (1.0L / 360 - inverse_squared * (1.0L / 1260 - inverse_squared / 1680)));
  return ((x + 0.5L) * natural_log(x) - x + HALF_LOG_OF_2_PI + correction) / NATURAL_LOG_10;
}

// The number of decimal digits of n!, for n >= 0. The error of
// log10_factorial, some 10^-11 at the largest n, stays far below the
// distance of log10 n! from the nearest whole number for every n up to one
// past the store's largest, which is at least 1.9 * 10^-8.
constexpr int64_t factorial_digit_count(int64_t n) { return static_cast<int64_t>(log10_factorial(n)) + 1; }
