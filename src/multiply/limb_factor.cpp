#include "multiply/limb_factor.h"

#include <cassert>

#include "kernel/transform_primes.h"

int32_t multiply_limbs_by_factor(uint32_t* limbs, int32_t count, uint64_t factor) {
  assert(factor >= 1 && factor <= LIMB_FACTOR_LIMIT);
  const uint64_t low = factor % NTT_LIMB_BASE;
  const uint64_t high = factor / NTT_LIMB_BASE;
  uint64_t carry = 0;
  uint64_t below = 0;  // the limb below limb k, as it was
  for (int32_t k = 0; k < count; ++k) {
    const uint64_t value = low * limbs[k] + high * below + carry;
    below = limbs[k];
    carry = value / NTT_LIMB_BASE;
    limbs[k] = static_cast<uint32_t>(value - carry * NTT_LIMB_BASE);
  }
  // What is left is high * the top limb + carry, below 2^63 + 2^40.
  for (uint64_t rest = high * below + carry; rest != 0; rest /= NTT_LIMB_BASE)
    limbs[count++] = static_cast<uint32_t>(rest % NTT_LIMB_BASE);
  return count;
}
