#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The facts that debian/ holds and the pages repeat, checked against it:
#   check_doc_facts.sh page-date SOURCE_DIR
#       the manual page's .TH date is the date of debian/changelog's newest
#       entry
#   check_doc_facts.sh report-address SOURCE_DIR PIOTEST
#       the README, the manual page's BUGS and the last line of
#       PIOTEST --help send reports to debian/control's Maintainer
set -euo pipefail
check=$1
source_dir=$2

# A page's text on one line, its blanks squeezed, as a reader sees it.
one_line() { tr -s ' \n' '  ' <"$1"; }

case $check in
page-date)
  # " -- NAME <ADDRESS>  Day, DD Mon YYYY HH:MM:SS +ZZZZ" of the first entry.
  trailer=$(grep -m1 '^ -- ' "$source_dir/debian/changelog")
  day=$(sed -E 's/.*>  [A-Za-z]{3}, ([0-9]{1,2} [A-Za-z]{3} [0-9]{4}) .*/\1/' \
    <<<"$trailer")
  expected=$(LC_ALL=C date -u -d "$day" +%F)
  page=$(grep -m1 '^\.TH ' "$source_dir/doc/piotest.1" | cut -d' ' -f4)
  [ "$page" = "$expected" ] || {
    echo "doc/piotest.1: .TH date $page, but debian/changelog's newest" \
      "entry is of $expected"
    exit 1
  }
  ;;
report-address)
  program=$3
  maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
  failures=0
  grep -qF "$maintainer" <(one_line "$source_dir/README.md") || {
    echo "README.md does not name $maintainer"
    failures=1
  }
  bugs=$(sed -n '/^\.SH BUGS/,/^\.SH /p' "$source_dir/doc/piotest.1")
  grep -qF "$maintainer" <(tr -s ' \n' '  ' <<<"$bugs") || {
    echo "doc/piotest.1's BUGS does not name $maintainer"
    failures=1
  }
  last=$("$program" --help | tail -n 1)
  [ "$last" = "Report faults to $maintainer." ] || {
    echo "piotest --help ends with \"$last\", not the maintainer"
    failures=1
  }
  exit "$failures"
  ;;
*)
  echo "check_doc_facts.sh: no check $check" >&2
  exit 2
  ;;
esac
