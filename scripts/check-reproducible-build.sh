#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program twice with CMake, as the README's command does (a
# build folder inside the tree), and requires the two programs to be the
# same byte for byte. reprotest makes the builds, from copies of this tree
# (its edits included, no build folder), the second varied in all that a
# build may not depend on: build path, file order on disk, time, time zone,
# locale, umask, environment, home, kernel name, address layout and the
# number of processors. Not varied: another user and group (reprotest
# would need those accounts made beforehand) and another host and domain
# name (it needs a namespace that a container may not allow). Profile-
# guided optimisation is off, as in the package. diffoscope shows what
# differs, in OUT_DIR (default build-reproducible in this tree).
#   bash scripts/check-reproducible-build.sh [OUT_DIR]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build-reproducible}
jobs=$(nproc 2>/dev/null || echo 2)
command -v reprotest >/dev/null || {
  echo "check-reproducible-build: reprotest is missing (as root, bash" \
    "scripts/install-packages.sh installs it)" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/differences" "$out/reprotest.log"

mkdir "$work/piotest"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" &&
    git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
      [ -e "$name" ] && printf '%s\0' "$name"
    done | tar --null --files-from=- -cf -) | tar -xf - -C "$work/piotest"
else
  tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' \
    --exclude=./.git -cf - . | tar -xf - -C "$work/piotest"
fi

# The number of processors is one of the variations, so the build asks
# for it itself.
# shellcheck disable=SC2016 # $(nproc) is for the build's shell
if (cd "$work/piotest" && reprotest --min-cpus="$jobs" \
  --vary=-user_group,-domain_host --store-dir="$out/differences" \
  --build-command 'cmake -S . -B build -DPIOTEST_PGO=OFF -DPIOTEST_TESTS=OFF \
    >/dev/null && cmake --build build --target piotest -j "$(nproc)" >/dev/null' \
  . build/piotest -- null) >"$out/reprotest.log" 2>&1; then
  echo "check-reproducible-build: the program is the same, byte for byte," \
    "from two builds that reprotest varied"
  exit 0
fi
tail -n 40 "$out/reprotest.log" >&2
echo "check-reproducible-build: FAILED: the two programs differ, or a build" \
  "failed; the log is $out/reprotest.log, the differences in" \
  "$out/differences" >&2
exit 1
