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

// Writes the primes from `from` to `to`, both included, in order to
// primes[0 ..), at most `room` of them, and returns how many it wrote: a
// batch at a time, word by word of the sieve, where next_prime_after goes
// one prime at a time.
// Requires: 1 <= from; to <= the sieved limit; room >= 1.
int32_t primes_in(int32_t from, int32_t to, uint32_t* primes, int32_t room);

// The least prime above p, or 0 if there is none up to the sieved limit.
// Requires: 1 <= p; sieve_primes_up_to was called.
int32_t next_prime_after(int32_t p);
