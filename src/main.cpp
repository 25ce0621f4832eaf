/*
 * Hands control to the prompt loop, whose result becomes the exit status.
 */
#include "dialogue/main_loop.h"

int main() { return main_loop(); }
