#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the Debian packages of the areas named, one per line: "build" is
# debian/control's Build-Depends with build-essential (the build and its
# test suite), every other area a line of scripts/test-packages.txt, "all"
# all of them. With --missing, only those that are not installed (none when
# this is no Debian system).
#
#   list-packages.sh [--missing] AREA...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
control=$here/../debian/control
list=$here/test-packages.txt

missing_only=false
if [ "${1:-}" = --missing ]; then
  missing_only=true
  shift
fi

# The package names of Build-Depends: no version, architecture or profile,
# the first of alternatives; debhelper-compat is provided by debhelper.
build_depends() {
  echo build-essential
  sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/!p}' "$control" |
    tr ',' '\n' | sed 's/|.*//; s/[(<[].*//; s/^ *//; s/ *$//' | sed '/^$/d' |
    sed 's/^debhelper-compat$/debhelper/'
}

area_packages() {
  case $1 in
    build) build_depends ;;
    all)
      build_depends
      sed -n 's/^[a-z-]*: *//p' "$list" | tr ' ' '\n'
      ;;
    *)
      sed -n "s/^$1: *//p" "$list" | tr ' ' '\n'
      ;;
  esac
}

for area in "$@"; do
  case $area in
    build | all) ;;
    *)
      grep -q "^$area:" "$list" || {
        echo "list-packages: no area $area in $list" >&2
        exit 2
      }
      ;;
  esac
done

packages=()
for area in "$@"; do
  while read -r package; do
    [ -n "$package" ] && packages+=("$package")
  done < <(area_packages "$area")
done
[ ${#packages[@]} -eq 0 ] && exit 0

for package in $(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++'); do
  if $missing_only; then
    command -v dpkg-query >/dev/null 2>&1 || continue
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q ' installed$' && continue
  fi
  echo "$package"
done
