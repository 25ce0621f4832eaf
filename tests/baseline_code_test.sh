#!/usr/bin/env bash
# The program runs on any x86-64 processor: only the vector sweep and the
# AVX2 and AVX-512 kernels may use instructions beyond the baseline, so no
# other function of the program's own code may touch a ymm, zmm or mask
# register. The C library linked into the program picks its own variants by
# processor, so the test reads the program's library, not the linked program.
# Usage: baseline_code_test.sh LIBRARY NAME...
# where each NAME is part of the names of the vector code's functions: the
# sweep's entry point and the kernels' namespaces. In a build whose AVX-512
# code is emulated, only the AVX2 kernel's are named, and the emulated code
# must be baseline code like the rest.
set -euo pipefail
library=$1
shift
kernels=("$@")

# Every function of the program that uses such a register, one per line.
wide_functions=$(objdump -d --no-show-raw-insn -C "$library" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); next }
  /%[yz]mm[0-9]|%k[0-7]/ { print name }' | sort -u)

others=$wide_functions
for kernel in "${kernels[@]}"; do
  if ! grep -qF "$kernel" <<<"$wide_functions"; then
    echo "FAIL: no function matching '$kernel' uses vector registers; this test checks nothing there"
    exit 1
  fi
  others=$(grep -vF "$kernel" <<<"$others" || true)
done
if [ -n "$others" ]; then
  echo "FAIL: these functions use instructions beyond the baseline x86-64:"
  echo "$others"
  exit 1
fi
echo "ok: only ${kernels[*]} use AVX or AVX-512 registers"
