// The multiply layer (src/multiply/): the arithmetic of numbers held in
// limbs, which knows nothing of the store or of a run: a limb number times
// a factor (limb_factor.h), product trees of consecutive
// multipliers (block_product.h), the primes up to n (prime_sieve.h) and
// binomials from their primes, which say what to multiply and leave every
// longer product to the transform layer (transform/limb_product.h). It
// calls the transform and kernel layers.
//
// The binomial C(m + d, d): the part of a stride's product
// (m + d)! / m! = C(m + d, d) * d! that the run has not computed already,
// built straight from its primes. By Kummer's theorem the exponent of a
// prime p in it is the number of carries when m and d are added in base p;
// so every exponent is small (p^e <= m + d), a prime above both m and d
// comes in once exactly where it lies in (m, m + d], and most primes below
// come in once or not at all. The binomial is H * X^2, H the product of the
// primes of odd exponent and X that of p^(e / 2), each by a balanced
// product of leaves merged in place.
//
// Nothing here allocates: the products are built in the caller's buffer.
#pragma once

#include <cstdint>

struct transform_engine;

// The exponent of the prime p in C(m + d, d): the carries when m and d are
// added in base p.
// Requires: m, d >= 0; p a prime.
int32_t binomial_exponent(int64_t m, int64_t d, int64_t p);

// The most limbs binomial_limbs needs beyond the binomial's own while it
// builds it: a limb or two for each number on its stack (at most 40, each
// holding a whole number of limbs of a product whose digits add up to at
// most the binomial's and one more per number) and a leaf being built.
inline constexpr int32_t BINOMIAL_SLACK_LIMBS = 128;

// Writes C(m + d, d) to limbs[0 ..) with `engine`'s loops and plan and
// returns its limb count, the top limb not 0. `room` bounds what it writes;
// the program stops with a message rather than write beyond it.
// Requires: m, d >= 1; m + d < PRIME_SIEVE_LIMIT (prime_sieve.h), and the
// sieve holds every prime up to m + d; room at least the binomial's limbs
// plus BINOMIAL_SLACK_LIMBS.
int32_t binomial_limbs(const transform_engine& engine, int32_t m, int32_t d, uint32_t* limbs, int32_t room);
