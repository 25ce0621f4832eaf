#include "transform/long_join.h"

#include <cassert>

#include "kernel/modular_arithmetic.h"
#include "transform/long_ntt.h"

namespace {

constexpr uint64_t P0 = NTT_PRIMES[0];
constexpr uint64_t P1 = NTT_PRIMES[1];
constexpr uint64_t P2 = NTT_PRIMES[2];
constexpr uint64_t B = NTT_LIMB_BASE;

// Garner's steps: x = x01 + p0 * p1 * t2, with x01 = r0 + p0 * t1 below
// p0 * p1 (the two-prime join), t1 = (r1 - r0) / p0 mod p1 and t2 = (r2 -
// x01) / (p0 * p1) mod p2.
constexpr uint64_t inverse_modulo(uint64_t a, uint64_t p) { return power_modulo(a, p - 2, p); }
constexpr uint32_t P0_MOD_P2 = static_cast<uint32_t>(P0 % P2);
constexpr uint32_t P0_MOD_P2_QUOTIENT = static_cast<uint32_t>((uint64_t{P0_MOD_P2} << 32) / P2);
constexpr uint32_t INVERSE_OF_P01 = static_cast<uint32_t>(inverse_modulo(NTT_PRIME_PRODUCT % P2, P2));
constexpr uint32_t INVERSE_OF_P01_QUOTIENT = static_cast<uint32_t>((uint64_t{INVERSE_OF_P01} << 32) / P2);
static_assert(uint64_t{INVERSE_OF_P01} * (NTT_PRIME_PRODUCT % P2) % P2 == 1);
static_assert(P0 > P2 && P0 < 2 * P2, "r0 mod p2 takes one subtraction");

// p0 * p1 = P01_HIGH * B + P01_LOW: x = (x01 + carry) + t2 * P01_HIGH * B +
// t2 * P01_LOW, each part split by B on its own.
constexpr uint64_t P01_HIGH = NTT_PRIME_PRODUCT / B;
constexpr uint64_t P01_LOW = NTT_PRIME_PRODUCT % B;

// Exactness: a coefficient of LONG_LARGEST terms below B^2 stays below the
// product of the three primes; so does the sum with an addend and a carry,
// and the carry out, below LONG_LARGEST * B + 2, fits in 64 bits.
static_assert(static_cast<long double>(LONG_LARGEST) * (B - 1) * (B - 1) + B * B <
                  static_cast<long double>(P0) * P1 * P2 / 2,
              "a long product's coefficients are exact");
static_assert(static_cast<long double>(LONG_LARGEST) * B * 2 < 1.8e19L, "the carry fits in 64 bits");

}  // namespace

uint64_t join_three_and_carry(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int32_t count,
                              const uint32_t* addend, int32_t addend_count, uint32_t* limbs) {
  assert(addend_count <= count);
  uint64_t carry = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t low = r0[i];
    // r1 - r0 + p1 and r2 - (x01 mod p2) + p2 lie in (0, 2p), which Shoup's
    // product takes as they are.
    const uint32_t t1 =
        shoup_multiply(r1[i] - low + NTT_PRIMES[1], INVERSE_OF_P0, INVERSE_OF_P0_QUOTIENT, NTT_PRIMES[1]);
    const uint32_t low_mod_p2 = low >= NTT_PRIMES[2] ? low - NTT_PRIMES[2] : low;
    const uint32_t x01_mod_p2 =
        add_mod(low_mod_p2, shoup_multiply(t1, P0_MOD_P2, P0_MOD_P2_QUOTIENT, NTT_PRIMES[2]), NTT_PRIMES[2]);
    const uint32_t t2 =
        shoup_multiply(r2[i] - x01_mod_p2 + NTT_PRIMES[2], INVERSE_OF_P01, INVERSE_OF_P01_QUOTIENT, NTT_PRIMES[2]);
    // x01 + carry + addend < 2^62 + 2^63.
    const uint64_t first = low + P0 * t1 + carry + (i < addend_count ? addend[i] : 0);
    const uint64_t second = first % B + t2 * P01_LOW;  // below B + 2^31 * B
    limbs[i] = static_cast<uint32_t>(second % B);
    // The true carry fits in 64 bits, so the sum taken modulo 2^64 is it.
    carry = first / B + t2 * P01_HIGH + second / B;
  }
  return carry;
}
