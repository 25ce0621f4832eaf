/* Prints n! computed by GMP's mpz_fac_ui, for bench/run.py to compare with. */
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  mpz_t result;
  mpz_init(result);
  mpz_fac_ui(result, strtoul(argv[1], NULL, 10));
  mpz_out_str(stdout, 10, result);
  putchar('\n');
  mpz_clear(result);
  return 0;
}
