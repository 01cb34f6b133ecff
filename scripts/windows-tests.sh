#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows core (the CMake preset "windows": the core, the test
# platforms and their unit tests, cross-compiled with mingw-w64) and runs
# its tests under Wine, headless, in a Wine prefix made afresh inside the
# build folder (about 700 MB; never in HOME). One Wine server serves the
# whole run, started with Wine's services before ctest (started cold, each
# test would wait seconds for them) and stopped when the run ends, however
# it ends. Wine's crash debugger is pointed at nothing, so that a test
# program that faults ends at once with the fault's code, no debugger
# attached to it. The test names must stay
# put (scripts/check-test-names.sh); with a Linux build folder given, each
# must also be the name of one of its tests.
#
# Without the tools (scripts/test-packages.txt, area "windows") it says on
# one line which are missing and runs nothing.
#
#   bash scripts/windows-tests.sh [LINUX_BUILD_DIR]
# (in build-windows, or PIOTEST_WINDOWS_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=${1:-}
build=${PIOTEST_WINDOWS_BUILD_DIR:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS

mapfile -t missing < <(bash scripts/list-packages.sh --missing windows)
for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot setarch; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(/usr/src/googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-tests: not run, missing: $(printf '%s\n' "${missing[@]}" |
    sort -u | paste -sd ' ')"
  exit 0
fi

cmake --preset windows -B "$build"
cmake --build "$build" -j "$jobs"

export WINEPREFIX
WINEPREFIX=$(cd "$build" && pwd)/wine-prefix
export WINEDEBUG=-all
# No display, no installers of Wine's .NET and browser engines, and no menu
# entries written into HOME.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Debian's Wine has no preloader to hold the fixed addresses a Windows
# process needs before the host's address-space randomisation lands
# something there; now and then a process then fails to start ("failed to
# map the shared user data"). Each Wine process of the run, and every one
# it starts, goes without the randomisation.
fixed_layout() {
  setarch "$(uname -m)" --addr-no-randomize "$@"
}

stop_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
# A server that an earlier run left behind (killed outright) goes first.
[ -d "$WINEPREFIX" ] && stop_server
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

trap stop_server EXIT
trap 'exit 130' INT TERM
wineserver -p
fixed_layout wineboot --init >"$build/wineboot.log" 2>&1 || {
  cat "$build/wineboot.log" >&2
  exit 1
}
fixed_layout wine reg add \
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d '' /f >/dev/null

fixed_layout ctest --test-dir "$build" --output-on-failure -j "$jobs"
if [ -n "$linux_build" ]; then
  fixed_layout bash scripts/check-test-names.sh "$build" --within "$linux_build"
else
  fixed_layout bash scripts/check-test-names.sh "$build"
fi
count=$(fixed_layout ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
echo "windows-tests: $count tests under Wine, in $((SECONDS - started)) s" \
  "with the build"
