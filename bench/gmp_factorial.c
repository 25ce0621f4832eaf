/* Prints n! computed by GMP's mpz_fac_ui, for bench/run.py to compare with;
 * given a second word `binary`, only the number of its bits: GMP's factorial
 * alone, without the conversion to decimal that a listing needs. */
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && strcmp(argv[2], "binary") == 0)) return 2;
  mpz_t result;
  mpz_init(result);
  mpz_fac_ui(result, strtoul(argv[1], NULL, 10));
  if (argc == 3) {
    printf("%zu\n", mpz_sizeinbase(result, 2));
  } else {
    mpz_out_str(stdout, 10, result);
    putchar('\n');
  }
  mpz_clear(result);
  return 0;
}
