#!/usr/bin/env bash
# The program runs on any x86-64 processor: only the vector sweep may use
# instructions beyond the baseline, so no other function of the program may
# touch a ymm, zmm or mask register. Usage: baseline_code_test.sh PROGRAM
set -euo pipefail
program=$1
kernel='vector_multiply_by('

# Every function of the program that uses such a register, one per line.
wide_functions=$(objdump -d --no-show-raw-insn -C "$program" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); next }
  /%[yz]mm[0-9]|%k[0-7]/ { print name }' | sort -u)

if ! grep -qF "$kernel" <<<"$wide_functions"; then
  echo "FAIL: the vector sweep uses no vector registers; this test checks nothing"
  exit 1
fi
others=$(grep -vF "$kernel" <<<"$wide_functions" || true)
if [ -n "$others" ]; then
  echo "FAIL: these functions use instructions beyond the baseline x86-64:"
  echo "$others"
  exit 1
fi
echo "ok: only the vector sweep uses AVX or AVX-512 registers"
