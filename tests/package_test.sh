#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR, checks that it is labelled with the
# architecture its program is built for, that it depends on the C library and
# holds the copyright, the changelog and the manual page, unpacks it into a
# scratch root and runs the installed program once (through EMULATOR, if set,
# for a program built for another processor); checks that the manual page
# renders without warnings.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/factorial_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends Description
dpkg -x "$deb" "$scratch/root"

# The sanitizer build's package also depends on the sanitizers' runtimes.
if ! dpkg-deb --field "$deb" Depends | grep -qE '(^|, )libc6 \(>= [0-9.]+\)'; then
  echo "the package does not depend on the C library: $(dpkg-deb --field "$deb" Depends)"
  exit 1
fi
doc="$scratch/root/usr/share/doc/factorial"
for file in "$doc/copyright" "$doc/changelog.gz" "$scratch/root/usr/share/man/man1/factorial.1.gz"; do
  [ -f "$file" ] || { echo "the package lacks ${file#"$scratch/root"}"; exit 1; }
done
cmp "$doc/copyright" "$source_dir/packaging/copyright"
cmp <(zcat "$doc/changelog.gz") "$source_dir/packaging/changelog"

program="$scratch/root/usr/bin/factorial"
# The Debian architecture of the program's machine code, from its ELF header.
header=$(readelf --file-header "$program")
machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
class=$(sed -n 's/^ *Class: *//p' <<<"$header")
case "$machine/$class" in
  "Advanced Micro Devices X86-64/ELF64") built_for=amd64 ;;
  "AArch64/ELF64") built_for=arm64 ;;
  "PowerPC64/ELF64") built_for=ppc64el ;;
  "IBM S/390/ELF64") built_for=s390x ;;
  "RISC-V/ELF64") built_for=riscv64 ;;
  "Intel 80386/ELF32") built_for=i386 ;;
  "ARM/ELF32") built_for=armhf ;;
  *) built_for="unknown ($machine, $class)" ;;
esac
labelled=$(dpkg-deb --field "$deb" Architecture)
if [ "$labelled" != "$built_for" ]; then
  echo "the package is labelled $labelled, but its program is built for $built_for"
  exit 1
fi

expected=$(printf 'Factorial!\nMade by Quennvald - Written in C++\n\n\nEnter number to work out: (0 to exit)\n\n\n\n\n Print loop begin: \n\n120\n Print loop Done \n\nIt took 0 seconds or 0 minutes or 0 hours\n\n\n\nDo you want to save? 1 0r 0\n\n\nNot saving...\n\n Factorial loop done \n\n\nDone...\nEnter number to work out: (0 to exit)\n\nx')
# shellcheck disable=SC2086 # EMULATOR is a command and its arguments
actual=$(cd "$scratch" && printf '5\n0\n0\n' | ${EMULATOR:-} "$program"; printf x)
if [ "$actual" != "$expected" ]; then
  echo "the installed program's dialogue differs:"
  diff <(printf '%s' "$expected") <(printf '%s' "$actual") || true
  exit 1
fi

page="$scratch/root/usr/share/man/man1/factorial.1.gz"
warnings=$( { zcat "$page" | groff -man -t -Tutf8 -ww >/dev/null; } 2>&1; man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "the manual page renders with warnings:"
  echo "$warnings"
  exit 1
fi
cmp <(zcat "$page") "$source_dir/doc/factorial.1"
echo "package holds its copyright, changelog and manual page, installs and runs; manual page renders cleanly"
