#include "transform/limb_product.h"

#include <algorithm>
#include <cassert>

#include "kernel/transform_kernel.h"
#include "transform/convolution.h"
#include "transform/long_limbs.h"

namespace {

// The product of a and b modulo all three primes, as `plan` takes them, in
// the long scratch: long_residues then holds the residues of its
// coefficients, whose count it returns.
int32_t long_convolution(const transform_engine& engine, const convolution_plan& plan, const operand& a,
                         const operand& b) {
  uint32_t* const residues[NTT_PRIME_COUNT] = {long_residues[0], long_residues[1], long_residues[2]};
  uint32_t* const factors[NTT_PRIME_COUNT] = {long_factors[0], long_factors[1], long_factors[2]};
  prepare_long_scratch_for(plan.entries);
  convolve(engine, plan, a, b, NTT_PRIME_COUNT, residues, factors);
  return a.transform_limbs + b.transform_limbs - 1;
}

// a * b by the plan's transform: two primes on narrow limbs, in the short
// scratch, or three on wide limbs, in the long scratch.
// Requires: a transform's plan; as multiply_limbs.
int32_t transform_product(const transform_engine& engine, const product_plan& plan, const uint32_t* a, int32_t na,
                          const uint32_t* b, int32_t nb, uint32_t* product) {
  if (plan.method == product_method::two_primes) {
    uint32_t* const residues[SHORT_PRIME_COUNT] = {transform_residues[0], transform_residues[1]};
    uint32_t* const factors[SHORT_PRIME_COUNT] = {transform_factors[0], transform_factors[0]};
    convolve(engine, plan.convolution, {a, na, na, false}, {b, nb, nb, false}, SHORT_PRIME_COUNT, residues, factors);
    return carry_short_product(engine, na + nb - 1, product);
  }
  const int32_t count =
      long_convolution(engine, plan.convolution, {a, na, wide_count_for(na), true}, {b, nb, wide_count_for(nb), true});
  return carry_long_product(engine, count, na + nb, product);
}

// a * b as `plan` takes it.
int32_t product_by(const transform_engine& engine, const product_plan& plan, const uint32_t* a, int32_t na,
                   const uint32_t* b, int32_t nb, uint32_t* product) {
  if (plan.method != product_method::schoolbook) return transform_product(engine, plan, a, na, b, nb, product);
  if (na <= nb) return schoolbook_product(engine, a, na, b, nb, product);
  return schoolbook_product(engine, b, nb, a, na, product);
}

// The narrow limbs of a number in digits, digits[0 .. count), into limbs[0
// .. (count + 6) / 7): the whole ones by the kernel, the last by itself.
int32_t narrow_limbs_of_digits(const transform_engine& engine, const int32_t* digits, int32_t count, uint32_t* limbs) {
  const int32_t whole = count / NTT_LIMB_DIGITS;
  engine.kernel.read_limbs(digits, whole, limbs);
  if (whole * NTT_LIMB_DIGITS == count) return whole;
  uint32_t last = 0;
  for (int32_t k = count - 1; k >= whole * NTT_LIMB_DIGITS; --k) last = last * 10 + static_cast<uint32_t>(digits[k]);
  limbs[whole] = last;
  return whole + 1;
}

// The room of the products that go through a buffer on their way: a merge
// in place by schoolbook columns, and a product to wide limbs by narrow
// ones, with its operand in digits read into narrow limbs. Every two-prime
// product fits.
constexpr int32_t SHORT_PRODUCT_ROOM = 2 * NTT_LARGEST;
uint32_t short_product[SHORT_PRODUCT_ROOM];
uint32_t short_operand[SHORT_PRODUCT_ROOM];

// A number as a long product's operand, in its wide limbs.
operand long_operand(const long_number& a) {
  if (a.limbs == nullptr)
    return {nullptr, 0, (a.count + LONG_LIMB_DIGITS - 1) / LONG_LIMB_DIGITS, true, a.digits, a.spectrum};
  return {a.limbs, a.count, wide_count_for(a.count), true, nullptr, a.spectrum};
}

}  // namespace

int32_t multiply_limbs(const transform_engine& engine, const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb,
                       uint32_t* product) {
  assert(na >= 1 && nb >= 1 && wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST);
  return product_by(engine, plan_product(size_of_limbs(na), size_of_limbs(nb), engine.thresholds), a, na, b, nb,
                    product);
}

int32_t multiply_neighbours(const transform_engine& engine, uint32_t* limbs, int32_t na, int32_t nb) {
  assert(na >= 1 && nb >= 1 && wide_count_for(na) + wide_count_for(nb) - 1 <= LONG_LARGEST);
  const product_plan plan = plan_product(size_of_limbs(na), size_of_limbs(nb), engine.thresholds, SHORT_PRODUCT_ROOM);
  if (plan.method != product_method::schoolbook)
    return transform_product(engine, plan, limbs, na, limbs + na, nb, limbs);
  const int32_t count = product_by(engine, plan, limbs, na, limbs + na, nb, short_product);
  std::copy(short_product, short_product + count, limbs);
  return count;
}

int32_t multiply_to_wide(const transform_engine& engine, const long_number& a, const uint32_t* b, int32_t nb,
                         uint64_t* product) {
  assert(a.count >= 1 && nb >= 1);
  const bool in_digits = a.digits != nullptr;
  const number_size a_size = in_digits ? size_of_digits(a.count) : size_of_limbs(a.count);
  const product_plan plan = plan_product(a_size, size_of_limbs(nb), engine.thresholds, SHORT_PRODUCT_ROOM);
  if (plan.method != product_method::three_primes) {
    const uint32_t* limbs = in_digits ? short_operand : a.limbs;
    if (in_digits) narrow_limbs_of_digits(engine, a.digits, a.count, short_operand);
    const int32_t count = product_by(engine, plan, limbs, a_size.narrow, b, nb, short_product);
    int32_t wide = wide_count_for(count);
    wide_limbs_of(short_product, count, wide, product);
    while (wide > 1 && product[wide - 1] == 0) --wide;
    return wide;
  }
  const operand long_a = long_operand(a);
  const operand long_b = {b, nb, wide_count_for(nb), true};
  assert(long_a.transform_limbs + long_b.transform_limbs - 1 <= LONG_LARGEST);
  const int32_t count = long_convolution(engine, plan.convolution, long_a, long_b);
  return carry_long_product_to_wide(engine, {{long_residues[0], long_residues[1], long_residues[2]}}, count, product);
}
