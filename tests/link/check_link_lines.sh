#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every program of the build, the fuzz targets' build inside it included,
# links each of the project's static libraries whole (between
# --whole-archive and the state's pop), so that no link
# depends on which members the linker picks or on their order: a program
# linked otherwise fails to link under a packager's link-time optimisation
# with newer linkers. Reads the link commands that CMake's Makefile
# generator writes; exits 77 (skipped) for another generator.
#   check_link_lines.sh BUILD_DIR
set -euo pipefail
build=$1
mapfile -t lines < <(find "$build" -path '*/CMakeFiles/*.dir/link.txt' | sort)
[ ${#lines[@]} -gt 0 ] || {
  echo "no link.txt below $build (not the Makefile generator)"
  exit 77
}

failures=0
checked=0
for line in "${lines[@]}"; do
  # An archive's own command (ar, ranlib) links nothing.
  grep -qE '(^| )-o ' "$line" || continue
  whole=false
  mapfile -t words < <(tr -s ' ' '\n' <"$line")
  for word in "${words[@]}"; do
    case $word in
      # g++ takes -Wl,--push-state,--whole-archive, clang -Xlinker words.
      *--whole-archive) whole=true ;;
      *--pop-state | *--no-whole-archive) whole=false ;;
      *libpiotest_*.a)
        checked=$((checked + 1))
        $whole || {
          echo "${line#"$build"/}: ${word##*/} is not linked whole"
          failures=$((failures + 1))
        }
        ;;
    esac
  done
done
[ "$checked" -gt 0 ] || { echo "no program links a libpiotest_*.a"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked links of the project's archives, each whole"
