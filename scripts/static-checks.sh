#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static checks: clang-tidy with the project's .clang-tidy and cppcheck
# over platform/, stream/ and console/, clang-format over every C++ file in
# the repository, and shellcheck over every shell script (the files named
# *.sh and those whose first line runs sh or bash); and that no file meant
# for every host includes a host header. Exits non-zero on any finding.
# Installs the tools first when they are missing and it runs as root with
# apt-get (as CI does).
#
# clang-tidy reads the compile commands of a build directory: build-asan
# (configured with the asan preset when it has none), or
# PIOTEST_STATIC_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${PIOTEST_STATIC_BUILD_DIR:-build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t missing < <(bash scripts/list-packages.sh --missing static)
bash scripts/install-missing.sh "static checks" "${missing[@]}"

if [ ! -f "$build/compile_commands.json" ]; then
  if [ "$build" = build-asan ]; then
    cmake --preset asan >/dev/null
  else
    cmake -S . -B "$build" >/dev/null
  fi
fi

status=0

# The sources of the three folders that this build compiles (a driver for
# another host may be in the tree but not in the build).
sources=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' \
  "$build/compile_commands.json" |
  grep -E "^$PWD/(platform|stream|console)/" | sort -u)
echo "== clang-tidy: $(echo "$sources" | wc -l) files"
echo "$sources" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet \
  2> >(grep -v -E '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter|NOLINT' >&2) ||
  status=1

echo "== cppcheck"
cppcheck --enable=warning,performance,portability --error-exitcode=1 \
  --inline-suppr --std=c++20 --language=c++ -I . -q -j "$jobs" \
  --suppress=missingIncludeSystem platform stream console || status=1

echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror ||
  status=1

echo "== host headers"
# A host's own headers (<NAME.h>) only in its own files: platform/linux, the
# errno translation and the drivers' sources that platform/CMakeLists.txt
# builds on Linux alone. Every header of the drivers is built on any host,
# and so are the test platforms (the recorder, less its own rows, and the
# fuzz platform), which the Windows build compiles too.
linux_drivers=$(sed -n '/STREQUAL "Linux"/,/^else()/p' platform/CMakeLists.txt |
  grep -o 'drivers/[a-z_]*\.cpp' | sed 's|^|platform/|')
mapfile -t host_neutral < <(git ls-files 'stream/*' 'console/*' \
  'platform/os2.h' 'platform/shared/*' 'platform/drivers/*' \
  'tests/recorder/*' 'fuzz/platform/*' |
  grep -E '\.(cpp|h)$' | grep -v '_test\.cpp$' | grep -vxF -e "$linux_drivers")
if grep -nE '^#include <[^>]*\.h>' "${host_neutral[@]}"; then
  echo "host headers outside the host's own files" >&2
  status=1
fi

echo "== shellcheck"
shell_scripts() {
  local name
  git ls-files -z | while IFS= read -r -d '' name; do
    case $name in
      *.sh) printf '%s\0' "$name" ;;
      *)
        if head -n 1 "$name" 2>/dev/null | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'
        then
          printf '%s\0' "$name"
        fi
        ;;
    esac
  done
}
shell_scripts | xargs -0 shellcheck --external-sources || status=1

[ "$status" = 0 ] && echo "static checks: clean"
exit "$status"
