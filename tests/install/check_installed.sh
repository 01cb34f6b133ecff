#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of an installation of piotest into a prefix of its own.
#   check_installed.sh install CMAKE BUILD_DIR PREFIX   installs into PREFIX
#   check_installed.sh CASE PREFIX                      runs one check
# A check that needs a missing tool exits 77, which CTest reports as skipped.
set -uo pipefail

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Runs the installed program from an empty directory, with none of the host
# settings but those given, so that nothing from the build tree or the
# caller's environment is involved. Sets status, and leaves the output in
# $work/stdout and $work/stderr.
run_installed() {
  local input=$1
  shift
  (cd "$work/cwd" &&
    env -u PIOPORT_DRIVER -u PIOPORT_TRACE -u PIOPORT_FAIL "$@" \
      "$prefix/bin/piotest" <"$input" >"$work/stdout" 2>"$work/stderr")
  status=$?
}

expect_output() {
  local expected=$1
  if ! cmp -s "$work/stdout" <(printf '%s' "$expected"); then
    echo "--- expected" >&2
    printf '%s' "$expected" | od -c >&2
    echo "--- got" >&2
    od -c "$work/stdout" >&2
    fail "standard output differs"
  fi
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_nothing_left_in_cwd() {
  [ -z "$(ls -A "$work/cwd")" ] ||
    fail "the program left files in its directory: $(ls -A "$work/cwd")"
}

banner=$'\r\nLindenmoot 1999 !!!\r\n'
banner+=$'PIOPORT$ test application for driving the printer port\r\n\r\n'
menu=$'commands: r    -> read byte from 0x379 in hex notation\r\n'
menu+=$'          1    -> write byte 0xff to 0x378\r\n'
menu+=$'          0    -> write byte 0x00 to 0x378\r\n'
menu+=$'          q    -> quit\r\n\r\n'

usage="check_installed.sh install CMAKE BUILD PREFIX | CASE PREFIX"
case_name=${1:?$usage}

if [ "$case_name" = install ]; then
  cmake=${2:?} build=${3:?} prefix=${4:?}
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix" || fail "cmake --install"
  exit 0
fi

prefix=${2:?}
page=$prefix/share/man/man1/piotest.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd"

case $case_name in
  InstallsExactlyTheProgramAndItsPage)
    listing=$(cd "$prefix" && find . -type f -o -type l | sort)
    [ "$listing" = $'./bin/piotest\n./share/man/man1/piotest.1' ] ||
      fail "installed files are: $listing"
    [ -x "$prefix/bin/piotest" ] || fail "bin/piotest is not executable"
    cmp -s "$page" "$(dirname "$0")/../../doc/piotest.1" ||
      fail "the installed page is not doc/piotest.1"
    ;;

  InstalledProgramReportsFailedOpenWithoutDriver)
    run_installed /dev/null PIOPORT_DRIVER=none
    expect_output "${banner}open device: error!"$'\r\n\r\n'
    expect_status 1
    expect_nothing_left_in_cwd
    ;;

  InstalledProgramRunsTheSessionOnTheEmulatedPort)
    printf 'r\n1\n0\nq\n' >"$work/commands"
    run_installed "$work/commands"
    session="${banner}open device: ok"$'\r\n\r\n'"${menu}"
    session+=$'\r\ncommand: echo read: 7f\r\n'
    session+=$'\r\ncommand: echo write 0xff: ok\r\n'
    session+=$'\r\ncommand: echo write 0x0: ok\r\n'
    session+=$'\r\ncommand: echo quit!\r\n\r\n'
    session+=$'close device: ok\r\n\r\n'
    expect_output "$session"
    expect_status 0
    expect_nothing_left_in_cwd
    ;;

  InstalledPageRendersWithoutWarnings)
    command -v man >/dev/null || skip "man is not installed (package man-db)"
    MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/warnings" ||
      fail "man -l failed: $(cat "$work/warnings")"
    [ ! -s "$work/warnings" ] || fail "man warns: $(cat "$work/warnings")"
    grep -q 'piotest - printer-port driver test console' "$work/page" ||
      fail "the rendered page lacks its NAME line"
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS ENVIRONMENT \
      'EXIT STATUS' FILES EXAMPLES; do
      grep -qx "$section" "$work/page" || fail "no section $section"
    done
    lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog cannot parse the page"
    ;;

  InstalledPageIsFoundByName)
    command -v man >/dev/null || skip "man is not installed (package man-db)"
    found=$(MANPATH=$prefix/share/man man -w piotest 2>&1) ||
      fail "man -w piotest: $found"
    [ "$found" = "$page" ] || fail "man piotest finds $found, not $page"
    ;;

  *)
    fail "unknown check $case_name"
    ;;
esac
