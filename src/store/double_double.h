// A floating type of some 106 bits of mantissa from a pair of doubles, for
// the digit counts (digit_count.h) where long double is a double (armhf).
// A value is the unevaluated sum hi + lo, |lo| at most half a unit in the
// last place of hi; every operation is built from exact sums and products
// of doubles (Knuth's two-sum, Dekker's split product), each result within
// a few units of 2^-104 of its value relative, and everything is constexpr,
// so that compilers fold it into constants.
#pragma once

#include <cstdint>

struct double_double {
  double hi = 0;
  double lo = 0;

  constexpr double_double() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a double is exactly a double_double
  constexpr double_double(double value) : hi(value) {}
  constexpr double_double(double high, double low) : hi(high), lo(low) {}
  // To long double's precision, wherever it has more than a double's.
  constexpr explicit double_double(long double value)
      : hi(static_cast<double>(value)), lo(static_cast<double>(value - static_cast<long double>(hi))) {}
  // Exactly, for every value below 2^64.
  constexpr explicit double_double(uint64_t value)
      : hi(static_cast<double>(value)),
        lo(static_cast<double>(static_cast<int64_t>(value - static_cast<uint64_t>(static_cast<double>(value))))) {}
  constexpr explicit double_double(int64_t value) : double_double(static_cast<uint64_t>(value)) {}

  // The whole part, toward 0, of a value from 0 to 2^62.
  constexpr explicit operator int64_t() const {
    const auto whole = static_cast<int64_t>(hi);
    const double rest = (hi - static_cast<double>(whole)) + lo;  // hi's fraction is exact
    return rest < 0 ? whole - 1 : rest >= 1 ? whole + 1 : whole;
  }
  constexpr explicit operator int32_t() const { return static_cast<int32_t>(static_cast<int64_t>(*this)); }
  constexpr explicit operator double() const { return hi + lo; }
};

namespace double_double_arithmetic {

// s + e = a + b exactly.
constexpr double_double two_sum(double a, double b) {
  const double s = a + b;
  const double b_virtual = s - a;
  return {s, (a - (s - b_virtual)) + (b - b_virtual)};
}

// The same, given |a| >= |b|.
constexpr double_double quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a split into a high and a low half of 26 bits each, which multiply exactly.
constexpr double_double split(double a) {
  const double t = 134'217'729.0 * a;  // 2^27 + 1
  const double high = t - (t - a);
  return {high, a - high};
}

// p + e = a * b exactly.
constexpr double_double two_product(double a, double b) {
  const double p = a * b;
  const double_double x = split(a);
  const double_double y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

}  // namespace double_double_arithmetic

constexpr double_double operator-(const double_double& x) { return {-x.hi, -x.lo}; }

constexpr double_double operator+(const double_double& x, const double_double& y) {
  using namespace double_double_arithmetic;
  const double_double high = two_sum(x.hi, y.hi);
  const double_double low = two_sum(x.lo, y.lo);
  const double_double first = quick_two_sum(high.hi, high.lo + low.hi);
  return quick_two_sum(first.hi, first.lo + low.lo);
}

constexpr double_double operator-(const double_double& x, const double_double& y) { return x + -y; }

constexpr double_double operator*(const double_double& x, const double_double& y) {
  using namespace double_double_arithmetic;
  const double_double product = two_product(x.hi, y.hi);
  return quick_two_sum(product.hi, product.lo + (x.hi * y.lo + x.lo * y.hi));
}

// Three quotients of doubles, each taking what the one before left over.
constexpr double_double operator/(const double_double& x, const double_double& y) {
  using namespace double_double_arithmetic;
  const double first = x.hi / y.hi;
  const double_double rest = x - y * first;
  const double second = rest.hi / y.hi;
  const double third = (rest - y * second).hi / y.hi;
  return quick_two_sum(first, second) + third;
}

constexpr double_double& operator+=(double_double& x, const double_double& y) { return x = x + y; }
constexpr double_double& operator*=(double_double& x, const double_double& y) { return x = x * y; }
constexpr double_double& operator/=(double_double& x, const double_double& y) { return x = x / y; }

constexpr bool operator<(const double_double& x, const double_double& y) {
  return x.hi < y.hi || (x.hi == y.hi && x.lo < y.lo);
}
constexpr bool operator>(const double_double& x, const double_double& y) { return y < x; }
constexpr bool operator>=(const double_double& x, const double_double& y) { return !(x < y); }
