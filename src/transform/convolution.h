// The convolutions that every product of the layer takes (limb_product.h,
// store_pass.h): the operands' residues modulo each prime in the scratch
// rows (transform_scratch.h), transformed, multiplied point by point and
// transformed back, with the coefficients that pass a transform taken apart
// from the operands' lowest limbs, in a transform of their own above the
// rows' first entries; and the joins that carry the coefficients into
// limbs. The steps are here once, for the products of limb numbers and for
// every pass over the store.
#pragma once

#include <cstdint>

#include "kernel/transform_kernel.h"
#include "transform/transform_plan.h"
#include "transform/transform_scratch.h"

// Where a product lies in each prime's rows: its transform's 2^log
// entries, and above them the 2^past.lowest_log entries of the transform of
// its coefficients past those, where past.lowest > 0.
struct product_shape {
  int32_t log;
  coefficients_past past;
};

// A product of `plan` in the rows: whole, or split, its lowest coefficients
// past the transform of half its size.
product_shape shape_of(const convolution_plan& plan);

// A number as a convolution reads it, taken by the transform as
// `transform_limbs` limbs: in narrow limbs, narrow[0 .. narrow_count), as
// its own limbs or, with `wide`, as its wide limbs (long_limbs.h); or in
// decimal digits, one a slot (digits != nullptr, the store's form), as
// wide limbs; and, for a long product, its spectrum where a pass kept it.
// Its lowest limbs are the same number with fewer transform_limbs and no
// spectrum.
struct operand {
  const uint32_t* narrow;
  int32_t narrow_count;
  int32_t transform_limbs;
  bool wide;
  const int32_t* digits = nullptr;
  const long_spectrum* spectrum = nullptr;
};

// Writes a * b to `product` by schoolbook columns, with `engine`'s loops,
// and returns its limb count without leading zero limbs: column k sums
// a[i] * b[k - i], four rows at a time, a piece of columns at a time.
// `product` must not overlap a or b.
// Requires: 1 <= na <= SCHOOLBOOK_MOST_LIMBS (the shorter operand first);
// room for na + nb limbs in `product`.
int32_t schoolbook_product(const transform_engine& engine, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                           uint32_t* product);

// Convolves a with b, as `plan` takes them, modulo each of the first
// prime_count primes: residues[prime] then holds the residues of the
// a.transform_limbs + b.transform_limbs - 1 coefficients of a * b. A short
// product (two primes) takes every prime's factor in the same row, so that
// a short run touches the fewest fresh pages; a long one (all three, on wide
// limbs) converts each operand once for all three primes.
// Requires: b in limbs; room for the plan's entries in each residues[prime]
// and factors[prime].
void convolve(const transform_engine& engine, const convolution_plan& plan, const operand& a, const operand& b,
              int prime_count, uint32_t* const* residues, uint32_t* const* factors);

// to[0 .. 2^past.lowest_log) = from[0 .. min(count, past.lowest)), then 0:
// the lowest residues of a number, as the coefficients past a transform take
// them.
void copy_lowest(const uint32_t* from, int32_t count, const coefficients_past& past, uint32_t* to);

// One prime's factor of a product of `shape`: factor[0 .. 2^log), which
// holds its residues in factor[0 .. count) and 0 above, and, where
// coefficients pass the transform, lowest[0 .. 2^past.lowest_log), which
// holds its lowest residues likewise in lowest[0 .. lowest_count), become
// ready factors (long_prepare_factor).
void prepare_factor_rows(const transform_engine& engine, const product_shape& shape, uint32_t* factor, int32_t count,
                         uint32_t* lowest, int32_t lowest_count, int prime);

// The forward transforms of one prime's values of a product of `shape`:
// values[0 .. 2^log), unless `whole_transformed` (a spectrum already), and
// the lowest residues above them, where coefficients pass the transform.
void forward_rows(const transform_engine& engine, const product_shape& shape, uint32_t* values, bool whole_transformed,
                  int prime);

// The same values' spectra made a square's factor too, after forward_rows:
// factor and lowest take them, scaled as a ready factor (the transform is
// linear).
void square_factor_rows(const transform_engine& engine, const product_shape& shape, const uint32_t* values,
                        uint32_t* factor, uint32_t* lowest, int prime);

// Multiplies one prime's spectra point by point, factor and lowest those of
// prepare_factor_rows or square_factor_rows, and transforms them back:
// values[0 .. 2^log + past.lowest) then hold the product's coefficients
// modulo the prime, in order.
void inverse_rows(const transform_engine& engine, const product_shape& shape, uint32_t* values, const uint32_t* factor,
                  const uint32_t* lowest, int prime);

// The two-prime residues of `count` coefficients in transform_residues,
// joined and carried into product[0 ..): returns the product's limb count
// without leading zero limbs (at least 1).
int32_t carry_short_product(const transform_engine& engine, int32_t count, uint32_t* product);

// The three-prime residues of `count` coefficients in long_residues, joined
// and carried into narrow limbs, product[0 .. room): returns the limb count
// without leading zero limbs. The limbs past room are 0.
int32_t carry_long_product(const transform_engine& engine, int32_t count, int32_t room, uint32_t* product);

// The same into wide limbs, product[0 .. count], the carry out of the last
// coefficient the top one: returns the count without leading zero limbs.
int32_t carry_long_product_to_wide(const transform_engine& engine, const three_residues& coefficients, int32_t count,
                                   uint64_t* product);
