#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds piotest and runs every test. Installs what the tests need first
# when it runs as root with apt-get (as CI does); otherwise the tests that
# need a missing package skip and say which.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${PIOTEST_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

for setup in tests/*/install-packages.sh; do
  [ -f "$setup" ] && bash "$setup"
done

cmake -S . -B "$build" -DPIOTEST_GUEST_TEST=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
