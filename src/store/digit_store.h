// The store layer (src/store/): the digit store and the sweeps that pass over
// it (sweeper.h). It calls the x86-64 kernels' room for the vector sweep
// (kernel/x86/vector_sweep.h), which it runs over the store, a kernel's loop
// for the digits' text (kernel/transform_kernel.h), and the platform layer
// for large pages (platform/large_pages.h).
//
// The digit store: the running product of a factorial run, held as one decimal
// digit per 32-bit slot, least significant digit first, in a process-wide array
// of fixed capacity, reserved for the program's life as it starts
// (platform/reserved_memory.h).
//
// The store does not keep its own length. The caller keeps `top`, the slot of
// the most significant digit, and passes it to every operation that needs it.
// While a value is held, digit_store[top] is not 0 and every slot above `top`
// is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

struct transform_kernel;

inline constexpr int32_t DIGIT_CAPACITY = 100'000'000;
inline constexpr std::size_t DIGIT_STORE_BYTES = std::size_t{DIGIT_CAPACITY} * sizeof(int32_t);

// The store's DIGIT_CAPACITY slots, every one 0 as the program starts;
// nullptr until the program has reserved its memory (reserve_held_memory).
extern int32_t* digit_store;

// The portable sweep, multiply_by, reads the store PORTABLE_SWEEP_LIMB_DIGITS
// slots at a time, as one number below PORTABLE_SWEEP_LIMB_BASE, and writes
// the result back one digit per slot. (The vector sweep has limbs and bounds
// of its own: vector_sweep.h.)
inline constexpr int32_t PORTABLE_SWEEP_LIMB_DIGITS = 5;
inline constexpr uint64_t PORTABLE_SWEEP_LIMB_BASE = 100'000;

// The largest factor multiply_by takes. For a limb L < PORTABLE_SWEEP_LIMB_BASE
// and an incoming carry c <= M - 1, the accumulator M * L + c is at most
// M * PORTABLE_SWEEP_LIMB_BASE - 1, and its carry is again at most M - 1; so
// M * PORTABLE_SWEEP_LIMB_BASE <= 2^64 keeps every accumulator below 2^64,
// exact.
inline constexpr uint64_t PORTABLE_SWEEP_MAX_FACTOR = UINT64_MAX / PORTABLE_SWEEP_LIMB_BASE;

// How many factors one sweep of multiply_by applies.
inline constexpr int PORTABLE_SWEEP_FACTORS = 8;

// Sets slot 0 to 1, so that the store holds the value 1 with `top` 0.
// Requires: every other slot is 0 (as clear_through leaves it).
void reset_to_one();

// Asks for large pages for the slots that a value of `digits` digits
// fills (platform/large_pages.h), before a run that ends with such a value;
// called before reset_to_one, since a page the store has written keeps
// its size.
// Requires: 1 <= digits <= DIGIT_CAPACITY.
void prepare_store_for(int64_t digits);

// Multiplies the held value by every factor in `factors`, in one sweep from the
// least significant slot upward, and returns the new `top`; slots above it
// stay 0 (the sweep writes whole limbs). Writes no slot at or beyond
// DIGIT_CAPACITY: if the product would need more digits than the
// store has, the program stops with a message on standard error.
// Requires: 1 <= factors.size() <= PORTABLE_SWEEP_FACTORS; 1 <= each factor <=
// PORTABLE_SWEEP_MAX_FACTOR; 0 <= top < DIGIT_CAPACITY.
int32_t multiply_by(std::span<const uint64_t> factors, int32_t top);

// Stops the program with a message on standard error: a sweep found that the
// product needs a slot at or beyond DIGIT_CAPACITY. The request checks keep
// every product inside the store, so this means a fault in the program, and
// stopping beats dropping or overrunning digits.
[[noreturn]] void stop_on_full_store();

// Writes the digits of slots `top` down to 0 to `stream` as decimal text,
// turned into characters by `kernel`'s loop: no sign, separator or line
// break.
void write_digits(const transform_kernel& kernel, int32_t top, std::FILE* stream);

// Sets slots 0 to `top` to 0.
void clear_through(int32_t top);

// Ends a pass over the store that wrote slots below `end` and none at or
// above it: records how far the passes have reached (for clear_store) and
// returns the `top` after the pass, the highest slot below `end` that is not
// 0. Every pass that writes the store ends here.
// Requires: 1 <= end <= DIGIT_CAPACITY; some slot below `end` is not 0.
int32_t end_pass(int32_t end);

// Sets every slot that a pass has written to 0, whatever `top` it returned:
// after a result that failed its check, whose `top` cannot be trusted.
void clear_store();
