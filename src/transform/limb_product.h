// One multiply of numbers held in limbs of NTT_LIMB_DIGITS decimal digits
// (least significant first), for every length a run meets, taken as the
// plan says (transform_plan.h): schoolbook columns while the shorter
// operand is short, the two-prime transform of ntt.h while the product fits
// it, and the three-prime long transform of long_ntt.h beyond, on the
// operands' wide limbs (long_limbs.h), which carry ten digits to a point
// where the narrow ones carry seven. The product trees, the binomials and
// the strides' products all multiply through it; its scratch is the
// layer's (transform_scratch.h).
#pragma once

#include <cstdint>

#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

// Writes a * b to `product`, with `engine`'s loops and plan, and returns its
// limb count, without leading zero limbs (1 for the value 0). `product` must
// not overlap a or b. A square (b the same limbs as a) takes one transform
// fewer.
// Requires: na, nb >= 1; the product's wide limbs fit the longest
// transform, wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST
// (long_limbs.h); `product` has room for na + nb limbs.
int32_t multiply_limbs(const transform_engine& engine, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                       uint32_t* product);

// Multiplies the number in limbs[0 .. na) by the one right after it, in
// limbs[na .. na + nb), writes the product over both (it has room in their
// na + nb limbs) and returns its limb count, as multiply_limbs does: a merge
// of two neighbours in place. A transform reads both operands whole before
// it writes a limb; schoolbook columns go through a buffer of their own.
// Requires: as multiply_limbs.
int32_t multiply_neighbours(const transform_engine& engine, uint32_t* limbs, int32_t na, int32_t nb);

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
// count, without leading zero limbs (1 for the value 0): a long product
// goes straight from the transforms' join to wide limbs, and a number in
// digits straight from its digits into the transforms.
// Requires: a.count, nb >= 1; the product's wide limbs fit the longest
// transform; `product` has room for the wide limbs of both operands
// (wide_count_for of a narrow count, a digit count over ten rounded up);
// a number in digits may be read on to a whole wide limb, its digits there 0.
int32_t multiply_to_wide(const transform_engine& engine, const long_number& a, const uint32_t* b, int32_t nb,
                         uint64_t* product);
