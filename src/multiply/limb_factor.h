// A number held in limbs of NTT_LIMB_DIGITS decimal digits (least
// significant first) times a factor below 2^63, in one linear pass: how the
// leaves of the product trees and the binomials take their multipliers, and
// a stride's product the few by which d passes a kept factorial. Every
// longer product is the transform layer's (transform/limb_product.h).
#pragma once

#include <cstdint>

// The largest factor multiply_limbs_by_factor takes. It splits a factor f
// as high * BASE + low, low below BASE, and each limb of the product takes
// low * limb + high * (the limb below) + carry: below 2^63 + 2^47 + 2^40
// for f below 2^63, so within 64 bits, and the carry stays below 2^40.
inline constexpr uint64_t LIMB_FACTOR_LIMIT = (uint64_t{1} << 63) - 1;

// Multiplies the number in limbs[0 .. count) by `factor` in place, in one
// linear pass, and returns its new limb count: a factor below BASE^k adds
// at most k limbs.
// Requires: 1 <= factor <= LIMB_FACTOR_LIMIT; room for the longer product.
int32_t multiply_limbs_by_factor(uint32_t* limbs, int32_t count, uint64_t factor);
