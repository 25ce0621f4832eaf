// The NEON kernel: the portable kernel's loops four values at a time.
#include "kernel/arm/neon_kernel.h"

#ifdef FACTORIAL_NEON_EMULATED
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#else
#include <arm_neon.h>
#endif

#include <cstddef>

#include "kernel/digit_split.h"
#include "kernel/modular_arithmetic.h"
#include "kernel/schoolbook_rows.h"
#include "kernel/three_prime_join.h"
#include "kernel/wide_limb_split.h"

// The layer of vector_kernel_body.inc. NEON is part of the architecture, so
// its instructions need no target attribute.
#define KERNEL_CODE
#define KERNEL_INLINE __attribute__((always_inline)) inline
#define LEVEL_LOOP_UNROLL

namespace neon {
namespace {

// Four 32-bit lanes; the operations on 64- and 16-bit lanes view the same
// register so.
using vector = uint32x4_t;

KERNEL_INLINE uint64x2_t as_64(vector v) { return vreinterpretq_u64_u32(v); }
KERNEL_INLINE uint16x8_t as_16(vector v) { return vreinterpretq_u16_u32(v); }
KERNEL_INLINE vector from_64(uint64x2_t v) { return vreinterpretq_u32_u64(v); }
KERNEL_INLINE vector from_16(uint16x8_t v) { return vreinterpretq_u32_u16(v); }

KERNEL_INLINE vector load(const void* from) { return vld1q_u32(static_cast<const uint32_t*>(from)); }
KERNEL_INLINE void store(void* to, vector v) { vst1q_u32(static_cast<uint32_t*>(to), v); }
KERNEL_INLINE vector broadcast(uint32_t value) { return vdupq_n_u32(value); }
KERNEL_INLINE vector broadcast_64(uint64_t value) { return from_64(vdupq_n_u64(value)); }
KERNEL_INLINE vector broadcast_16(uint16_t value) { return from_16(vdupq_n_u16(value)); }

KERNEL_INLINE vector add_32(vector a, vector b) { return vaddq_u32(a, b); }
KERNEL_INLINE vector sub_32(vector a, vector b) { return vsubq_u32(a, b); }
KERNEL_INLINE vector multiply_32(vector a, vector b) { return vmulq_u32(a, b); }
KERNEL_INLINE vector min_32(vector a, vector b) { return vminq_u32(a, b); }
KERNEL_INLINE vector add_64(vector a, vector b) { return from_64(vaddq_u64(as_64(a), as_64(b))); }
KERNEL_INLINE vector sub_64(vector a, vector b) { return from_64(vsubq_u64(as_64(a), as_64(b))); }
KERNEL_INLINE vector multiply_low_halves(vector a, vector b) {
  return from_64(vmull_u32(vmovn_u64(as_64(a)), vmovn_u64(as_64(b))));
}
KERNEL_INLINE vector add_16(vector a, vector b) { return from_16(vaddq_u16(as_16(a), as_16(b))); }
KERNEL_INLINE vector sub_16(vector a, vector b) { return from_16(vsubq_u16(as_16(a), as_16(b))); }
KERNEL_INLINE vector multiply_16(vector a, vector b) { return from_16(vmulq_u16(as_16(a), as_16(b))); }

template <int N>
KERNEL_INLINE vector shift_right_64(vector a) {
  return from_64(vshrq_n_u64(as_64(a), N));
}
template <int N>
KERNEL_INLINE vector shift_left_64(vector a) {
  return from_64(vshlq_n_u64(as_64(a), N));
}
template <int N>
KERNEL_INLINE vector shift_right_32(vector a) {
  return vshrq_n_u32(a, N);
}
template <int N>
KERNEL_INLINE vector shift_left_32(vector a) {
  return vshlq_n_u32(a, N);
}
template <int N>
KERNEL_INLINE vector shift_right_16(vector a) {
  return from_16(vshrq_n_u16(as_16(a), N));
}
template <int N>
KERNEL_INLINE vector shift_left_16(vector a) {
  return from_16(vshlq_n_u16(as_16(a), N));
}

// The four 64-bit products of the low and the high lanes, two multiplies,
// and their high halves gathered in lane order.
KERNEL_INLINE vector high_products(vector x, vector y) {
  const uint64x2_t low = vmull_u32(vget_low_u32(x), vget_low_u32(y));
  const uint64x2_t high = vmull_high_u32(x, y);
  return vuzp2q_u32(from_64(low), from_64(high));
}

// d * w modulo p, in [0, 2p), for signed lanes |d| <= 2p and a twiddle w < p
// with w_quotient = floor(w * 2^32 / p). Its quotient q = round(d * W / 2^31)
// is one rounding doubling high product (`sqrdmulh`) by W = round(w * 2^31 /
// p), which is (w_quotient + 1) / 2 rounded down and below 2^31. With
// W = w * 2^31 / p + e, |e| <= 1/2, d * W / 2^31 lies within |d| / 2^32 < 1/2
// of d * w / p (2p < 2^31), and q within 1/2 of that: so d * w - q * p lies
// in (-p, p), and p + d * w - q * p, taken modulo 2^32 by a multiply-add and
// a multiply-subtract, in (0, 2p).
KERNEL_INLINE vector rounded_twiddle_product(vector d, vector w, vector w_quotient, vector p) {
  const int32x4_t rounded_quotient = vreinterpretq_s32_u32(vrshrq_n_u32(w_quotient, 1));
  const vector q = vreinterpretq_u32_s32(vqrdmulhq_s32(vreinterpretq_s32_u32(d), rounded_quotient));
  return vmlsq_u32(vmlaq_u32(p, d, w), q, p);
}
#define ROUNDED_TWIDDLE_PRODUCTS

template <int HALF>
KERNEL_INLINE vector widen_half(vector v) {
  return from_64(HALF == 0 ? vmovl_u32(vget_low_u32(v)) : vmovl_high_u32(v));
}
KERNEL_INLINE vector pack_low_halves(vector a, vector b) { return vuzp1q_u32(a, b); }

#include "kernel/vector_kernel_body.inc"

// The levels of len 2 and 1 work inside each group of 4 values. They take
// two groups, A and B, at a time, and before each level rearrange them into
// X and Y so that each lane of X pairs with the same lane of Y:
//   len 2: X = A0 A1 B0 B1, Y = A2 A3 B2 B3 (the 64-bit halves of A and B)
//   len 1: X = A0 A2 B0 B2 of the values in A, B order, Y = A1 A3 B1 B3
// The len-2 twiddles are w^0, w^1 in each half; the root of len 1 is 1.

// A, B to X, Y of the len-2 layout, and the reverse (the same step).
KERNEL_INLINE void swap_halves(vector& a, vector& b) {
  const uint64x2_t x = vzip1q_u64(as_64(a), as_64(b));
  b = from_64(vzip2q_u64(as_64(a), as_64(b)));
  a = from_64(x);
}

// The len-2 twiddles and their quotients, w^0 and w^1 in each half.
struct group_twiddles {
  vector w2, q2;
};

KERNEL_INLINE group_twiddles twiddles_of(const root_table& table) {
  const auto two = [](const uint32_t* values) { return values[0] | uint64_t{values[1]} << 32; };
  return {broadcast_64(two(table.root + 2)), broadcast_64(two(table.quotient + 2))};
}

KERNEL_CODE void forward_group_levels(uint32_t* a, int32_t n, const root_table& table, vector p) {
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    vector x = load(a + g);
    vector y = load(a + g + LANES);
    swap_halves(x, y);
    forward_butterfly(x, y, t.w2, t.q2, p);
    // x = A0 A1 B0 B1, y = A2 A3 B2 B3: the pairs of len 1 are (A0, A1),
    // (B0, B1), (A2, A3), (B2, B3).
    vector sum = vuzp1q_u32(x, y);         // A0 B0 A2 B2
    vector difference = vuzp2q_u32(x, y);  // A1 B1 A3 B3
    last_forward_butterfly(sum, difference, p);
    x = vzip1q_u32(sum, difference);  // A0 A1 B0 B1
    y = vzip2q_u32(sum, difference);  // A2 A3 B2 B3
    swap_halves(x, y);
    store(a + g, x);
    store(a + g + LANES, y);
  }
}

KERNEL_CODE void inverse_group_levels_of_product(uint32_t* a, const uint32_t* factor, int32_t n,
                                                 const root_table& table, const prime_constants& c) {
  const vector p = broadcast(c.p);
  const vector p_inverse = broadcast(0 - c.montgomery_factor);
  const group_twiddles t = twiddles_of(table);
  for (int32_t g = 0; g < n; g += 2 * LANES) {
    const vector x = montgomery_multiply(load(a + g), load(factor + g), p, p_inverse);
    const vector y = montgomery_multiply(load(a + g + LANES), load(factor + g + LANES), p, p_inverse);
    const vector even = vuzp1q_u32(x, y);  // A0 A2 B0 B2
    const vector odd = vuzp2q_u32(x, y);   // A1 A3 B1 B3
    // The root of len 1 is 1; the sums go on below 2p, the inverse
    // butterflies taking values below 4p.
    const vector sum = add_32(even, odd);
    const vector difference = add_32(sub_32(even, odd), p);
    vector u = vzip1q_u32(sum, difference);  // A0 A1 A2 A3
    vector v = vzip2q_u32(sum, difference);  // B0 B1 B2 B3
    swap_halves(u, v);
    inverse_butterfly(u, v, t.w2, t.q2, p);
    swap_halves(u, v);
    store(a + g, u);
    store(a + g + LANES, v);
  }
}

constexpr int32_t ROW_SLOTS = LANES * NTT_LIMB_DIGITS;  // the slots of a row of limbs

// In lane j < 4, the sum of the eight slots from slots + j * stride on, each
// times its power of ten: 1 to 1000 for the first four, high_powers for the
// others. Two rounds of pairwise sums leave each limb's sum in its lane.
KERNEL_INLINE vector weighted_eight_slots(const int32_t* slots, std::ptrdiff_t stride, vector high_powers) {
  const vector low_powers = {1, 10, 100, 1000};
  vector terms[LANES];
  for (std::ptrdiff_t j = 0; j < LANES; ++j) {
    const int32_t* limb_slots = slots + j * stride;
    terms[j] = vmlaq_u32(multiply_32(load(limb_slots), low_powers), load(limb_slots + LANES), high_powers);
  }
  return vpaddq_u32(vpaddq_u32(terms[0], terms[1]), vpaddq_u32(terms[2], terms[3]));
}

// Four limbs at a time. Reading one limb takes the eight slots from its
// first on, the eighth times 0, so a row stops short of the last limb, which
// the portable loop reads.
KERNEL_CODE void read_limbs(const int32_t* slots, int32_t count, uint32_t* limbs) {
  const vector high_powers = {10'000, 100'000, 1'000'000, 0};
  int32_t i = 0;
  for (; i + LANES < count; i += LANES, slots += ROW_SLOTS) {
    store(limbs + i, weighted_eight_slots(slots, NTT_LIMB_DIGITS, high_powers));
  }
  PORTABLE_KERNEL.read_limbs(slots, count - i, limbs + i);
}

// Four wide limbs at a time: each limb's low eight digits as read_limbs
// reads a limb, its top two from one load of two slots.
KERNEL_CODE void read_wide_residues(const int32_t* slots, int32_t count, const three_residue_rows& residues) {
  const vector high_powers = {10'000, 100'000, 1'000'000, 10'000'000};
  const vector tens = {1, 10, 1, 10};
  int32_t i = 0;
  for (; i + LANES <= count; i += LANES, slots += std::ptrdiff_t{LANES} * LONG_LIMB_DIGITS) {
    const vector low8 = weighted_eight_slots(slots, LONG_LIMB_DIGITS, high_powers);
    // Digits 8 and 9 of limbs 0 and 1, then of 2 and 3.
    const auto top_two = [slots](std::ptrdiff_t j) {
      return vld1_u32(reinterpret_cast<const uint32_t*>(slots + j * LONG_LIMB_DIGITS + 8));
    };
    const vector pairs_a = multiply_32(vcombine_u32(top_two(0), top_two(1)), tens);
    const vector pairs_b = multiply_32(vcombine_u32(top_two(2), top_two(3)), tens);
    store_wide_residues(low8, vpaddq_u32(pairs_a, pairs_b), residues, i);
  }
  const three_residue_rows rest = rows_from(residues, i);
  PORTABLE_KERNEL.read_wide_residues(slots, count - i, rest);
}

// Sixteen digits at a time from the top down: narrowed to bytes in the
// slots' order, then turned end for end.
KERNEL_CODE void digits_to_text(const int32_t* slots, int32_t count, char* text) {
  const uint8x16_t zero_character = vdupq_n_u8('0');
  int32_t i = 0;
  for (; i + 4 * LANES <= count; i += 4 * LANES) {
    const int32_t* lowest = slots + (count - i - 4 * LANES);
    uint16x8_t halves[2];
    for (std::ptrdiff_t k = 0; k < 2; ++k)
      halves[k] = vcombine_u16(vmovn_u32(load(lowest + 2 * k * LANES)), vmovn_u32(load(lowest + (2 * k + 1) * LANES)));
    const uint8x16_t bytes = vcombine_u8(vmovn_u16(halves[0]), vmovn_u16(halves[1]));
    const uint8x16_t reversed = vrev64q_u8(bytes);
    vst1q_u8(reinterpret_cast<uint8_t*>(text + i), vaddq_u8(vextq_u8(reversed, reversed, 8), zero_character));
  }
  PORTABLE_KERNEL.digits_to_text(slots, count - i, text + i);
}

// The shared carry of the long join: its divisions by 10^10 take the high
// half of 64-bit products, which NEON has no instruction for.
KERNEL_CODE uint64_t carry_joined_block(const uint64_t* x01, const uint32_t* t2, int32_t count,
                                        std::span<const uint64_t> addends, uint64_t carry, uint64_t* limbs) {
  return three_prime_join::carry_joined(x01, t2, count, addends, carry, limbs);
}

}  // namespace
}  // namespace neon

// The writes of limbs to digits are the portable kernel's, whose lookups of
// digit pairs take fewer cycles than the shared digit split's multiplies on
// these cores (doc/performance.md). So is the carry into limbs: a chain of
// divisions of 64-bit values by 10^7, which take the high half of 64-bit
// products too.
const transform_kernel NEON_KERNEL = {
    .forward = neon::forward,
    .spectrum_place = PORTABLE_KERNEL.spectrum_place,
    .inverse_of_product = neon::inverse_of_product,
    .scale = neon::scale,
    .join_residues = neon::join_residues,
    .read_limbs = neon::read_limbs,
    .write_limbs = PORTABLE_KERNEL.write_limbs,
    .read_wide_residues = neon::read_wide_residues,
    .write_wide_limbs = PORTABLE_KERNEL.write_wide_limbs,
    .digits_to_text = neon::digits_to_text,
    .residues_of_wide_limbs = neon::residues_of_wide_limbs,
    .carry_into_limbs = PORTABLE_KERNEL.carry_into_limbs,
    .add_schoolbook_rows = neon::add_schoolbook_rows,
    .join_three_and_carry = neon::join_three_and_carry,
    .forward_columns = neon::forward_columns,
    .inverse_columns = neon::inverse_columns,
};
