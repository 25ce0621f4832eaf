// One multiply of numbers held in limbs of NTT_LIMB_DIGITS decimal digits
// (least significant first), for every length a run meets: schoolbook
// columns while the shorter operand is short, the two-prime transform of
// ntt.h while the product fits it, and the three-prime long transform of
// long_ntt.h beyond, on the operands' wide limbs (long_limbs.h), which
// carry ten digits to a point where the narrow ones carry seven. The
// product trees, the binomials, the strides' products and the store pass
// all multiply through it; its scratch is the transforms' shared scratch
// (transform_scratch.h).
#pragma once

#include <cstdint>

#include "transform/ntt.h"

struct transform_kernel;

// Writes a * b to `product`, with `kernel`'s loops, and returns its limb
// count, without leading zero limbs (1 for the value 0). `product` must not
// overlap a or b. A square (b the same limbs as a) takes one transform
// fewer.
// Requires: na, nb >= 1; the product's wide limbs fit the longest
// transform, wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST
// (long_limbs.h); `product` has room for na + nb limbs.
int32_t multiply_limbs(const transform_kernel& kernel, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                       uint32_t* product);

// Multiplies the number in limbs[0 .. na) by the one right after it, in
// limbs[na .. na + nb), writes the product over both (it has room in their
// na + nb limbs) and returns its limb count, as multiply_limbs does: a merge
// of two neighbours in place, which takes no buffer as long as the product.
// Requires: as multiply_limbs.
int32_t multiply_neighbours(const transform_kernel& kernel, uint32_t* limbs, int32_t na, int32_t nb);

// A number's spectrum in a long transform of 2^log points (long_ntt.h),
// modulo each prime, as the forward transform leaves it: rows[prime][0 ..
// 2^log). A pass that transforms the number keeps it for a later product
// of the same number in a transform of that length (multiply_to_wide); log
// 0 where nothing is kept.
struct long_spectrum {
  uint32_t* rows[NTT_PRIME_COUNT];
  int32_t log;
};

// A number as multiply_to_wide takes it: in narrow limbs, limbs[0 ..
// count), or, where limbs is nullptr, in decimal digits one a slot,
// digits[0 .. count), least significant first (the digit store's form);
// and, where it is not nullptr, its spectrum, which the product takes in
// place of its own transform of the number where their lengths agree.
struct long_number {
  const uint32_t* limbs;
  const int32_t* digits;
  int32_t count;
  const long_spectrum* spectrum = nullptr;
};

// Writes a * b to `product` as wide limbs (long_limbs.h) and returns their
// count, without leading zero limbs (1 for the value 0): the longest
// products go straight from the transforms' join to wide limbs, and a
// number in digits straight from its digits into the transforms.
// Requires: a.count, nb >= 1; the product's wide limbs fit the longest
// transform; `product` has room for the wide limbs of both operands
// (wide_count_for of a narrow count, a digit count over ten rounded up);
// a number in digits may be read on to a whole wide limb, its digits there 0.
int32_t multiply_to_wide(const transform_kernel& kernel, const long_number& a, const uint32_t* b, int32_t nb,
                         uint64_t* product);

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
