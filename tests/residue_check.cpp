/*
 * Reduces the number in digit_store and n! modulo the same primes by separate routes, then
 * compares the residues.
 */
#include "residue_check.h"

#include <algorithm>

#include "store/digit_store.h"

uint32_t store_residue(int32_t top, uint32_t prime) {
  // Nine digits at a time: residue * 10^9 + group stays below 2^63.
  uint64_t residue = 0;
  for (int32_t k = top; k >= 0;) {
    uint64_t group = 0;
    uint64_t scale = 1;
    for (int32_t taken = 0; taken < 9 && k >= 0; ++taken, --k) {
      group = group * 10 + static_cast<uint64_t>(digit_store[k]);
      // Counts the digits really taken, since the last group may be short: with top = 9, slots 9
      // to 1 form one group and slot 0 the next, with scale 10.
      scale *= 10;
    }
    residue = (residue * scale + group) % prime;
  }
  return static_cast<uint32_t>(residue);
}

uint32_t factorial_residue(int32_t n, uint32_t prime) {
  uint64_t residue = 1;
  for (int32_t m = 2; m <= n; ++m) residue = residue * static_cast<uint64_t>(m) % prime;
  return static_cast<uint32_t>(residue);
}

bool store_holds_factorial_residues(int32_t top, int32_t n) {
  return std::ranges::all_of(RESIDUE_PRIMES,
                             [&](uint32_t prime) { return store_residue(top, prime) == factorial_residue(n, prime); });
}
