#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of an installation of piotest into a prefix of its own.
#   check_installed.sh install CMAKE BUILD_DIR PREFIX   installs into PREFIX
#   check_installed.sh CASE PREFIX TEXTS                runs one check
# TEXTS is the print_console_texts program, which gives the console's
# expected output.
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

# The expected output is what print_console_texts prints for its arguments.
expect_output() {
  "$texts" "$@" >"$work/expected" || fail "print_console_texts $*"
  if ! cmp -s "$work/stdout" "$work/expected"; then
    echo "--- expected" >&2
    od -c "$work/expected" >&2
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

usage="check_installed.sh install CMAKE BUILD PREFIX | CASE PREFIX TEXTS"
case_name=${1:?$usage}

if [ "$case_name" = install ]; then
  cmake=${2:?} build=${3:?} prefix=${4:?}
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix" || fail "cmake --install"
  exit 0
fi

prefix=${2:?} texts=${3:?$usage}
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
    expect_output open-failed
    expect_status 1
    expect_nothing_left_in_cwd
    ;;

  InstalledProgramRunsTheSessionOnTheEmulatedPort)
    printf 'r\n1\n0\nq\n' >"$work/commands"
    run_installed "$work/commands"
    expect_output session read-7f wrote-ff wrote-00 quit-closed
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
      'EXIT STATUS' FILES BUGS EXAMPLES 'SEE ALSO'; do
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
