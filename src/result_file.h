// The save offer: after a run, asks whether to save the result and, on a yes,
// writes it to a 13-line text file under the name the user types.
#pragma once

#include <cstdint>

// Asks "Do you want to save?" on standard output and reads the answer from
// standard input: 0, or a reply that is not a number, declines; any other
// number accepts and a file name (one word, used exactly as typed) is read.
// The file is written in two phases, the header (created or truncated) and
// then the body (appended): the digits held in slots 0 to `top`, their count
// and the time sentence for `elapsed_seconds`. "Saved!" is written only when
// both phases were written and closed without error; otherwise "Not saved!"
// with the name and the system's reason. A failed read is left for the main
// loop to answer.
void offer_save(int32_t top, int32_t n, int32_t elapsed_seconds);
