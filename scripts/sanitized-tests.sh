#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset, in build-asan) and runs it there. Any fault either
# sanitizer finds ends the test that met it.
#
# Left out: the QEMU guest test (the preset turns PIOTEST_GUEST_TEST off),
# whose guest programs are linked statically and so cannot carry the
# sanitizers' runtimes, and the fuzz smoke runs, whose targets carry both
# sanitizers in every build. The vptr check is off: it probes memory through
# a pipe and so misreports in the test that uses up every file handle.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-packages.sh ||
  echo "sanitized-tests.sh: going on without the missing packages" >&2

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -E '^fuzz_'
