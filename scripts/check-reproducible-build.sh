#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program twice with CMake, from two copies of this tree in two
# different places (each built in its own build folder inside it, as the
# README's command does), in another time zone, locale and umask, and
# requires the two programs to be the same byte for byte: no build path, no
# time and no setting of the build's environment may reach them. Profile-
# guided optimisation is off, as in the package. diffoscope, when
# installed, shows what differs.
#   bash scripts/check-reproducible-build.sh
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies the tree's files (its edits included, no build folder) to DIR.
copy_tree() {
  mkdir -p "$1"
  (cd "$source_dir" &&
    git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
      [ -e "$name" ] && printf '%s\0' "$name"
    done | tar --null --files-from=- -cf -) | tar -xf - -C "$1"
}

# Builds the program in DIR/build, with the environment given after DIR.
build_program() {
  local dir=$1
  shift
  copy_tree "$dir"
  if ! (cd "$dir" && env "$@" cmake -S . -B build -DPIOTEST_PGO=OFF \
    -DPIOTEST_TESTS=OFF && env "$@" cmake --build build --target piotest \
    -j "$jobs") >"$dir.log" 2>&1; then
    tail -n 40 "$dir.log" >&2
    echo "check-reproducible-build: the build in $dir failed" >&2
    exit 1
  fi
}

build_program "$work/one/piotest" TZ=UTC LC_ALL=C
(
  umask 0002
  build_program "$work/two/a/longer/path/piotest" TZ=Pacific/Kiritimati \
    LC_ALL=C.UTF-8
)
first=$work/one/piotest/build/piotest
second=$work/two/a/longer/path/piotest/build/piotest
if cmp -s "$first" "$second"; then
  echo "check-reproducible-build: the program is the same, byte for byte," \
    "from two places ($(wc -c <"$first") bytes)"
  exit 0
fi
echo "check-reproducible-build: FAILED: the two programs differ" >&2
if command -v diffoscope >/dev/null; then
  diffoscope --text - "$first" "$second" | head -n 60 >&2 || true
fi
exit 1
