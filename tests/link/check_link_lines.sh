#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's libraries are object libraries (cmake/objects.cmake): no
# step of the build, the fuzz targets' build inside it included, makes an
# archive, and no program links one from the build tree, so that no link
# depends on which members the linker picks or on their order: a program
# linked from archives failed to link under a packager's link-time
# optimisation with newer linkers. Every program built from the project's
# libraries takes their objects itself. Reads the link commands that
# CMake's Makefile generator writes; exits 77 (skipped) for another
# generator.
#   check_link_lines.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(realpath "$build")
# CMake's own trials of the compiler (_CMake*) are not the project's.
mapfile -t lines < <(find "$root" -path '*/CMakeFiles/*.dir/link.txt' \
  -not -path '*/_CMake*' | sort)
[ ${#lines[@]} -gt 0 ] || {
  echo "no link.txt below $build (not the Makefile generator)"
  exit 77
}

failures=0
programs=0
for line in "${lines[@]}"; do
  name=${line#"$root"/}
  # A link.txt that its target's rules no longer run is left from an earlier
  # configuration of the build folder (a library that was an archive then).
  target_dir=$(dirname "$line")
  grep -qF "cmake_link_script CMakeFiles/${target_dir##*/}/link.txt" \
    "$target_dir/build.make" 2>/dev/null || continue
  # An archive's own command (ar, ranlib) links nothing: it makes one.
  if ! grep -qE '(^| )-o ' "$line"; then
    echo "$name: makes an archive, $(grep -oE '[^ /]+\.a( |$)' "$line" |
      head -n 1)"
    failures=$((failures + 1))
    continue
  fi
  mapfile -t words < <(tr -s ' ' '\n' <"$line")
  objects=false
  for word in "${words[@]}"; do
    case $word in
      *CMakeFiles/piotest_*.dir/*.o) objects=true ;;
      *.a)
        # The command runs in the folder above CMakeFiles.
        case $word in
          /*) archive=$word ;;
          *) archive=$(realpath -m "$(dirname "$line")/../../$word") ;;
        esac
        case $archive in
          "$root"/*)
            echo "$name: links the archive ${word##*/}"
            failures=$((failures + 1))
            ;;
        esac
        ;;
    esac
  done
  $objects && programs=$((programs + 1))
done
[ "$programs" -gt 0 ] || {
  echo "no program links the objects of a piotest_* library"
  exit 1
}
[ "$failures" -eq 0 ] || exit 1
echo "$programs programs link the project's libraries as objects, none an" \
  "archive"
