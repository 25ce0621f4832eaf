#include "multiply/binomial.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "multiply/block_product.h"
#include "multiply/limb_factor.h"
#include "multiply/prime_sieve.h"
#include "transform/limb_product.h"

namespace {

// A balanced product in place: numbers side by side in `limbs`, each the
// product of `weight` leaves; a new leaf goes on top, and while the top two
// are of the same weight they are merged, so that every merge is of two
// numbers of about the same length and the stack is at most
// log2(leaves) + 2 deep. One level merges three: the numbers of
// THREEFOLD_WEIGHT leaves, the longest whose products take the two-prime
// transform, go in threes, the first two and then the third (still a
// two-prime product). Every long product above then takes operands of
// 3 * 2^k such numbers, about 1.5 times as many limbs as 2^k, which in wide
// limbs of ten digits fill their transforms as 2^k in limbs of seven fill
// the two-prime ones; in twos from there, they would leave every long
// transform a third empty (7 / 10 of 2^(k + 1) points).
struct stack_number {
  int32_t start;
  int32_t count;
  int32_t weight;
};
constexpr int32_t MOST_STACK_NUMBERS = 40;

// The largest power of two of leaves whose numbers a two-prime product
// takes as its shorter operand (NTT_MAX_TERMS limbs).
constexpr int32_t threefold_weight() {
  int32_t weight = 1;
  while (2 * weight * LEAF_LIMBS <= NTT_MAX_TERMS) weight *= 2;
  return weight;
}
constexpr int32_t THREEFOLD_WEIGHT = threefold_weight();
static_assert(3 * THREEFOLD_WEIGHT * LEAF_LIMBS <= NTT_LARGEST,
              "a threefold merge's second product takes the two-prime transform");
struct product_stack {
  uint32_t* limbs;
  int32_t room;
  int32_t depth = 0;
  int32_t end = 0;  // one past the top number's last limb
  stack_number numbers[MOST_STACK_NUMBERS] = {};
};

[[noreturn]] void stop_on_full_buffer() {
  std::fputs("factorial: a binomial outgrew its buffer, a fault of this program\n", stderr);
  std::abort();
}

void merge_top_two(const transform_engine& engine, product_stack& stack) {
  stack_number& lower = stack.numbers[stack.depth - 2];
  const stack_number& upper = stack.numbers[stack.depth - 1];
  const int32_t count = multiply_neighbours(engine, stack.limbs + lower.start, lower.count, upper.count);
  lower = {lower.start, count, lower.weight + upper.weight};
  stack.end = lower.start + count;
  --stack.depth;
}

// Takes the number just written above the stack's top, of `count` limbs,
// as a leaf, and merges while the top two are of the same weight.
void push_leaf(const transform_engine& engine, product_stack& stack, int32_t count) {
  assert(stack.depth < MOST_STACK_NUMBERS);
  stack.numbers[stack.depth++] = {stack.end, count, 1};
  stack.end += count;
  while (stack.depth >= 2) {
    const int32_t top = stack.numbers[stack.depth - 1].weight;
    const int32_t below = stack.numbers[stack.depth - 2].weight;
    if (top != below && !(top == THREEFOLD_WEIGHT && below == 2 * THREEFOLD_WEIGHT)) break;
    merge_top_two(engine, stack);
  }
}

// Pushes the product of multipliers[0 .. count), each at least 1, as leaves
// of the product tree (build_leaf).
void push_multipliers(const transform_engine& engine, product_stack& stack, const uint32_t* multipliers,
                      int32_t count) {
  int32_t i = 0;
  auto next_multiplier = [&] { return i < count ? uint64_t{multipliers[i++]} : 0; };
  uint64_t next = next_multiplier();
  while (next != 0) {
    if (stack.end + LEAF_LIMBS > stack.room) stop_on_full_buffer();
    push_leaf(engine, stack, build_leaf(stack.limbs + stack.end, next, next_multiplier));
  }
}

// Merges the whole stack into one number at limbs[0 ..) and returns its
// limb count: 1 (the value 1) for an empty stack.
int32_t merge_all(const transform_engine& engine, product_stack& stack) {
  if (stack.depth == 0) {
    stack.limbs[0] = 1;
    return 1;
  }
  while (stack.depth > 1) merge_top_two(engine, stack);
  return stack.numbers[0].count;
}

// The multipliers of one product are handed to the stack in batches.
constexpr int32_t BATCH = 4096;

// X^2, X the product of p^(e / 2) over the primes whose exponent e is at
// least 2. Every such p is at most the square root of m + d, and p^e is at
// most m + d < 2^24, so X^2 is below 2^(24 * 564) (564 primes below 2^12),
// which has at most 4075 digits.
constexpr int32_t SQUARE_PART_LIMBS = 4075 / NTT_LIMB_DIGITS + 2;
uint32_t square_part[2 * SQUARE_PART_LIMBS];

// Writes X^2 for C(m + d, d) to square_part, with limbs[0 .. room) as the
// stack's scratch, and returns its limb count.
int32_t square_part_of(const transform_engine& engine, int64_t m, int64_t d, uint32_t* limbs, int32_t room) {
  product_stack stack{limbs, room};
  uint32_t batch[BATCH];
  int32_t batched = 0;
  for (int64_t p = 2; p * p <= m + d; p = next_prime_after(static_cast<int32_t>(p))) {
    const int32_t half = binomial_exponent(m, d, p) / 2;
    if (half == 0) continue;
    int64_t power = 1;
    for (int32_t k = 0; k < half; ++k) power *= p;
    batch[batched++] = static_cast<uint32_t>(power);  // below 2^12
    if (batched == BATCH) push_multipliers(engine, stack, batch, batched), batched = 0;
  }
  push_multipliers(engine, stack, batch, batched);
  const int32_t count = merge_all(engine, stack);
  assert(count <= SQUARE_PART_LIMBS);
  return multiply_limbs(engine, limbs, count, limbs, count, square_part);
}

// The remainders of x by divisors that only rise: the quotient x / p only
// falls as p rises, so each is found by steps down from the last one in
// place of a division. Over divisors above the square root of x the steps
// are fewer than that root in all.
struct rising_remainders {
  int64_t x;
  int64_t quotient = -1;  // x / the last divisor; -1 before the first
  int64_t of(int64_t p) {
    if (quotient < 0) quotient = x / p;
    while (quotient * p > x) --quotient;
    return x - quotient * p;
  }
};

}  // namespace

int32_t binomial_exponent(int64_t m, int64_t d, int64_t p) {
  assert(m >= 0 && d >= 0 && p >= 2);
  int32_t carries = 0;
  int64_t carry = 0;
  while (m > 0 || d > 0) {
    carry = (m % p + d % p + carry) >= p ? 1 : 0;
    carries += static_cast<int32_t>(carry);
    m /= p;
    d /= p;
  }
  return carries;
}

int32_t binomial_limbs(const transform_engine& engine, int32_t m, int32_t d, uint32_t* limbs, int32_t room) {
  assert(m >= 1 && d >= 1 && int64_t{m} + d < PRIME_SIEVE_LIMIT);
  const int64_t top = int64_t{m} + d;
  const int32_t square_count = square_part_of(engine, m, d, limbs, room);
  // H's leaves, with X^2 first among them.
  product_stack stack{limbs, room};
  std::copy(square_part, square_part + square_count, limbs);
  push_leaf(engine, stack, square_count);
  // The primes a batch at a time, those of odd exponent kept in place. A
  // prime above both m and d has the exponent 1: m and d are single digits
  // in base p, and their sum reaches p.
  const int32_t above_both = std::max(m, d);
  // Where p^2 is above m + d, m and d have at most two digits in base p and
  // only the lower can carry: the exponent is 1 exactly where a multiple of
  // p lies in (m, m + d], and one remainder of each tells.
  rising_remainders of_m{m};
  rising_remainders of_d{d};
  const auto has_odd_exponent = [&](int64_t p) {
    if (p * p > top) return of_m.of(p) + of_d.of(p) >= p;
    return (binomial_exponent(m, d, p) & 1) != 0;
  };
  uint32_t batch[BATCH];
  for (int64_t from = 2; from <= top;) {
    const int32_t found = primes_in(static_cast<int32_t>(from), static_cast<int32_t>(top), batch, BATCH);
    if (found == 0) break;
    from = int64_t{batch[found - 1]} + 1;
    int32_t kept = 0;
    for (int32_t i = 0; i < found; ++i) {
      const int64_t p = batch[i];
      if (p > above_both || has_odd_exponent(p)) batch[kept++] = batch[i];
    }
    push_multipliers(engine, stack, batch, kept);
  }
  return merge_all(engine, stack);
}
