// The primes that the binomials of a run's strides are built from: a sieve
// of Eratosthenes over the odd numbers below PRIME_SIEVE_LIMIT, one bit
// each, in static storage (1 MB). It sieves only as far as it is asked to,
// so a short run pays for the primes it uses.
#pragma once

#include <cstdint>

#include "multiply/block_product.h"

// Every multiplier of a run is below this.
inline constexpr int32_t PRIME_SIEVE_LIMIT = BLOCK_MULTIPLIER_LIMIT;

// Makes the sieve know every prime up to `limit`; sieves again from the
// start only where an earlier call went less far.
// Requires: 2 <= limit < PRIME_SIEVE_LIMIT.
void sieve_primes_up_to(int32_t limit);

// The least prime above p, or 0 if there is none up to the sieved limit.
// Requires: 1 <= p; sieve_primes_up_to was called.
int32_t next_prime_after(int32_t p);
