#include "multiply/prime_sieve.h"

#include <algorithm>
#include <cassert>

namespace {

// Bit i of the sieve stands for the odd number 2i + 1; a set bit marks it
// composite (and 1 neither).
constexpr int32_t SIEVE_WORDS = PRIME_SIEVE_LIMIT / 128;
uint64_t odd_composites[SIEVE_WORDS];
int32_t sieved_limit = 0;

bool odd_is_composite(int64_t odd) {
  const int64_t bit = odd / 2;
  return ((odd_composites[bit / 64] >> (bit % 64)) & 1) != 0;
}

void mark_composite(int64_t odd) {
  const int64_t bit = odd / 2;
  odd_composites[bit / 64] |= uint64_t{1} << (bit % 64);
}

// The primes below this mark their odd multiples a word at a time: the bits
// of the odd multiples of p repeat every p words, so p masks, one ORed into
// each word in turn, mark them all, where one bit at a time would take 64 / p
// steps a word.
constexpr int64_t WORD_PATTERN_PRIMES_BELOW = 64;

// Marks every odd multiple of the odd prime p in words[0 .. count) but p.
void mark_multiples_by_words(int64_t p, int32_t count) {
  uint64_t masks[WORD_PATTERN_PRIMES_BELOW] = {};
  for (int64_t bit = p / 2; bit < 64 * p; bit += p) masks[bit / 64] |= uint64_t{1} << (bit % 64);
  for (int32_t word = 0, phase = 0; word < count; ++word) {
    odd_composites[word] |= masks[phase];
    if (++phase == p) phase = 0;
  }
  odd_composites[p / 2 / 64] &= ~(uint64_t{1} << (p / 2 % 64));
}

}  // namespace

void sieve_primes_up_to(int32_t limit) {
  assert(limit >= 2 && limit < PRIME_SIEVE_LIMIT);
  if (limit <= sieved_limit) return;
  const int32_t words = limit / 128 + 1;
  std::fill(odd_composites, odd_composites + words, 0);
  odd_composites[0] = 1;  // 1 is not a prime
  const int64_t end = int64_t{words} * 128;
  for (int64_t p = 3; p * p < end; p += 2) {
    if (odd_is_composite(p)) continue;
    if (p < WORD_PATTERN_PRIMES_BELOW) {
      mark_multiples_by_words(p, words);
      continue;
    }
    for (int64_t multiple = p * p; multiple < end; multiple += 2 * p) mark_composite(multiple);
  }
  sieved_limit = limit;
}

int32_t next_prime_after(int32_t p) {
  assert(p >= 1 && sieved_limit > 0);
  if (p < 2) return 2;
  // The next odd number above p, then the first bit from it that is clear.
  int64_t bit = (int64_t{p} + 1) / 2;
  const int64_t last_bit = int64_t{sieved_limit - 1} / 2;
  while (bit <= last_bit) {
    const uint64_t primes = ~odd_composites[bit / 64] >> (bit % 64);
    if (primes != 0) {
      bit += __builtin_ctzll(primes);
      break;
    }
    bit = (bit / 64 + 1) * 64;
  }
  return bit <= last_bit ? static_cast<int32_t>(2 * bit + 1) : 0;
}

int32_t primes_in(int32_t from, int32_t to, uint32_t* primes, int32_t room) {
  assert(from >= 1 && to <= sieved_limit && room >= 1);
  int32_t count = 0;
  if (from <= 2 && to >= 2) primes[count++] = 2;
  // The odd numbers from `from` on, by the bits of the sieve's words.
  int64_t bit = int64_t{std::max(from, 3)} / 2;
  const int64_t last_bit = (int64_t{to} - 1) / 2;
  while (bit <= last_bit && count < room) {
    uint64_t primes_left = ~odd_composites[bit / 64] >> (bit % 64);
    for (; primes_left != 0 && count < room; primes_left &= primes_left - 1) {
      const int64_t at = bit + __builtin_ctzll(primes_left);
      if (at > last_bit) return count;
      primes[count++] = static_cast<uint32_t>(2 * at + 1);
    }
    if (count == room) break;
    bit = (bit / 64 + 1) * 64;
  }
  return count;
}
