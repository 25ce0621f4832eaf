#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR, unpacks it into a scratch root and
# runs the installed program once; checks that the manual page renders
# without warnings.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/factorial_*.deb)
dpkg-deb --field "$deb" Package Version Maintainer Depends Description
dpkg -x "$deb" "$scratch/root"

expected=$(printf 'Factorial!\nMade by Quennvald - Written in C++\n\n\nEnter number to work out: (0 to exit)\n\n\n\n\n Print loop begin: \n\n120\n Print loop Done \n\nIt took 0 seconds or 0 minutes or 0 hours\n\n\n\nDo you want to save? 1 0r 0\n\n\nNot saving...\n\n Factorial loop done \n\n\nDone...\nEnter number to work out: (0 to exit)\n\nx')
actual=$(cd "$scratch" && printf '5\n0\n0\n' | "$scratch/root/usr/bin/factorial"; printf x)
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
echo "package installs and runs; manual page renders cleanly"
