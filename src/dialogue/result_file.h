// The save offer: after a run, asks whether to save the result and, on a yes,
// writes it to a 13-line text file under the name the user types.
#pragma once

#include <cstdint>

struct transform_kernel;

// A checked result as a save writes it: slots 0 to `top` hold n!, computed in
// `elapsed_seconds`, and `kernel`'s loop turns its digits into text.
struct result_to_save {
  const transform_kernel* kernel;
  int32_t top;
  int32_t n;
  int32_t elapsed_seconds;
};

// Asks "Do you want to save?" on standard output and reads the answer from
// standard input: 0, or a reply that is not a number, declines; any other
// number accepts and a file name (one word, used exactly as typed) is read.
// The file is written in two phases, the header (created or truncated) and
// then the body (appended): the result's digits, their count and its time
// sentence. Both phases go to a temporary
// file beside the named one, which is flushed to disk and renamed over the
// name only when complete: a failed save leaves any old file as it was and no
// other file behind, and so does a SIGHUP, SIGINT or SIGTERM that ends the
// program while the temporary file is written (it is removed, and the program
// then ends by that signal's default action). The replacement keeps the old file's permission bits (a
// new file gets 0666 less the umask), and a symbolic link stays a link to the
// replaced file. A name that a rename would change the nature of is written in
// place: one that is not a regular file (a device, a FIFO), a file with more
// than one hard link, or a file in a directory that refuses new files.
// "Saved!" is written only when the whole file was written, flushed and in
// place; otherwise "Not saved!" with the name as typed and the system's
// reason. A failed read is left for the main loop to answer.
void offer_save(const result_to_save& result);
