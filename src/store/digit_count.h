// The digit counts of factorials, from logarithms computed here rather than
// by the maths library: the program then needs the C library alone, and its
// largest number is a constant of the build. Everything here is constexpr.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "store/double_double.h"

// The type the logarithms are taken in: one of at least 64 bits of mantissa
// that compilers fold into constants. That is long double on x86 and i386
// (the 80-bit extended type) and on arm64, s390x and riscv64 (IEEE's
// quadruple precision); ppc64el's long double is IBM's pair of doubles,
// which compilers do not fold, so there it is IEEE's quadruple precision
// type, __ieee128; where long double is a double (armhf), a pair of doubles
// (double_double.h). The functions below take the type as a parameter, so
// that the tests can hold the pair of doubles against long double on every
// architecture.
#if defined(__LONG_DOUBLE_IBM128__)
__extension__ using log_real = __ieee128;
#elif LDBL_MANT_DIG >= 64
using log_real = long double;
#else
using log_real = double_double;
static_assert(FLT_EVAL_METHOD == 0, "a pair of doubles is exact only where doubles are evaluated as doubles");
#endif

// A constant as long double's literal and as the pair of doubles whose sum
// it is to 106 bits: whichever `real` holds.
template <typename real>
constexpr real log_constant(long double value, double high, double low) {
  if constexpr (std::is_same_v<real, double_double>) {
    return double_double_arithmetic::two_sum(high, low);
  } else {
    return static_cast<real>(value);
  }
}

template <typename real>
inline constexpr real NATURAL_LOG_2 = log_constant<real>(0.693147180559945309417232121458176568L, 0x1.62e42fefa39efp-1,
                                                         0x1.abc9e3b39803fp-56);
template <typename real>
inline constexpr real NATURAL_LOG_10 = log_constant<real>(2.302585092994045684017991454684364208L, 0x1.26bb1bbb55516p+1,
                                                          -0x1.f48ad494ea3e9p-53);

// ln x for x >= 1, to within a few units in the last place of `real`:
// x = 2^e * f with f in [sqrt(1/2), sqrt(2)], and ln f = 2 atanh(t),
// t = (f - 1) / (f + 1), whose series in |t| <= 0.172 has shrunk below
// 10^-20 by its fourteenth term.
template <typename real>
constexpr real natural_log(real x) {
  constexpr real SQRT_2 =
      log_constant<real>(1.414213562373095048801688724209698079L, 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54);
  int32_t exponent = 0;
  while (x >= 2) {
    x /= 2;
    ++exponent;
  }
  if (x > SQRT_2) {
    x /= 2;
    ++exponent;
  }
  const real t = (x - 1) / (x + 1);
  const real t_squared = t * t;
  real power = t;
  real series = 0;
  for (int32_t k = 0; k < 14; ++k) {
    series += power / (2 * k + 1);
    power *= t_squared;
  }
  return 2 * series + exponent * NATURAL_LOG_2<real>;
}

// log10 n! for n >= 0: exact products up to 20!, which a uint64_t holds, and
// beyond that Stirling's series, whose first term left out is below
// 1 / (1188 n^9), 10^-15 at n = 21.
template <typename real = log_real>
constexpr real log10_factorial(int64_t n) {
  if (n <= 20) {
    uint64_t product = 1;
    for (int64_t m = 2; m <= n; ++m) product *= static_cast<uint64_t>(m);
    return natural_log(static_cast<real>(product)) / NATURAL_LOG_10<real>;
  }
  constexpr real HALF_LOG_OF_2_PI =
      log_constant<real>(0.918938533204672741780329736405617640L, 0x1.d67f1c864beb5p-1, -0x1.65b5a1b7ff5dfp-55);
  const auto x = static_cast<real>(n);
  const real inverse = 1 / x;
  const real inverse_squared = inverse * inverse;
  const real one = 1;
  const real correction =
      inverse * (one / 12 - inverse_squared * (one / 360 - inverse_squared * (one / 1260 - inverse_squared / 1680)));
  return ((x + real{0.5}) * natural_log(x) - x + HALF_LOG_OF_2_PI + correction) / NATURAL_LOG_10<real>;
}

// The number of decimal digits of n!, for n >= 0. The error of
// log10_factorial, some 10^-11 at the largest n with a 64-bit mantissa (and
// far less with quadruple precision or a pair of doubles), stays far below
// the distance of log10 n! from the nearest whole number for every n up to
// one past the store's largest, which is at least 1.9 * 10^-8.
template <typename real = log_real>
constexpr int64_t factorial_digit_count(int64_t n) {
  return static_cast<int64_t>(log10_factorial<real>(n)) + 1;
}
