#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every CTest name of a build stays put: GoogleTest's discovery
# runs twice (the lists of discovered tests are removed in between, so ctest
# discovers again) and must give the same names, none of which may carry a
# printout of a parameter (a byte dump, an address or GoogleTest's
# "# GetParam() =" note). With a second build folder, its names must be the
# same as the first's too; with --within, each of them must be one of the
# other build's (the Windows build, whose tests are some of Linux's).
#   bash scripts/check-test-names.sh BUILD_DIR [[--within] OTHER_BUILD_DIR]
set -euo pipefail

usage="usage: check-test-names.sh BUILD_DIR [[--within] OTHER_BUILD_DIR]"
build=${1:?$usage}
within=false
if [ "${2:-}" = --within ]; then
  within=true
  other=${3:?$usage}
else
  other=${2:-}
fi

# The names ctest lists, one a line, in its order.
test_names() {
  ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

test_names "$build" >"$work/first"
[ -s "$work/first" ] || {
  echo "check-test-names: $build lists no test" >&2
  exit 1
}
find "$build" -name '*_tests.cmake' -path '*/tests/*' -delete
test_names "$build" >"$work/second"

status=0
if ! cmp -s "$work/first" "$work/second"; then
  echo "check-test-names: FAILED: two discoveries in $build name the" \
    "tests differently:" >&2
  diff "$work/first" "$work/second" >&2 || true
  status=1
fi
if [ -n "$other" ]; then
  test_names "$other" >"$work/other"
  if "$within"; then
    if grep -vxFf "$work/other" "$work/first" >"$work/foreign"; then
      echo "check-test-names: FAILED: names in $build that $other does" \
        "not have:" >&2
      cat "$work/foreign" >&2
      status=1
    fi
  elif ! cmp -s "$work/first" "$work/other"; then
    echo "check-test-names: FAILED: $build and $other name the tests" \
      "differently:" >&2
    diff "$work/first" "$work/other" >&2 || true
    status=1
  fi
fi
if grep -nE 'GetParam|TypeParam|byte object|0x[0-9a-fA-F]{6,}|[[:space:]]' \
  "$work/first" >"$work/dumps"; then
  echo "check-test-names: FAILED: test names that carry a printout of" \
    "their parameter:" >&2
  cut -c1-160 "$work/dumps" >&2
  status=1
fi
[ "$status" -eq 0 ] &&
  echo "check-test-names: $(wc -l <"$work/first") test names, the same in" \
    "each discovery, none with a parameter's printout"
exit "$status"
