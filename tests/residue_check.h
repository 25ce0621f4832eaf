// An independent check of a large result: the value held in the store modulo
// a prime larger than any multiplier, against the product of 1 to n modulo
// the same prime. A wrong digit anywhere changes the residue unless the error
// is a multiple of the prime, so a few primes make a silent fault vanishingly
// unlikely.
#pragma once

#include <cstdint>

// Primes above N_MAX, so that n! is not 0 modulo any of them.
inline constexpr uint32_t RESIDUE_PRIMES[] = {2'147'483'647, 2'147'483'629, 2'147'483'587};

// The value held in slots 0 to `top` of the digit store, modulo `prime`.
uint32_t store_residue(int32_t top, uint32_t prime);

// 1 * 2 * ... * n modulo `prime`.
uint32_t factorial_residue(int32_t n, uint32_t prime);

// Whether the store (slots 0 to `top`) holds n! modulo every RESIDUE_PRIMES.
bool store_holds_factorial_residues(int32_t top, int32_t n);
