#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds piotest and runs every test, then the Windows core's under Wine
# (scripts/windows-tests.sh) when its tools are there. Installs what the
# build and the tests need first (scripts/install-packages.sh, which says
# what it installs, a kernel for the QEMU test among them) when it runs as
# root with apt-get (as CI does) and PIOTEST_NO_INSTALL is not 1; otherwise
# the tests that need a missing package skip and say which.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${PIOTEST_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-packages.sh ||
  echo "test.sh: going on without the missing packages" >&2

cmake -S . -B "$build" -DPIOTEST_GUEST_TEST=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The Windows core's tests under Wine, when its tools are installed.
bash scripts/windows-tests.sh "$build"
