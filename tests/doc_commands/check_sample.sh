#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-doc-commands.sh on sample.md and two pages it runs nothing
# of: what it runs, where, what it passes over and what it fails, line by
# line. Exits 77 (skipped) outside a
# git clone, which a package build from its source archive is.
#   check_sample.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
  echo "not a git clone: $source_dir"
  exit 77
}
home_file=$HOME/left-in-home
[ ! -e "$home_file" ] || { echo "$home_file exists already"; exit 1; }

status=0
output=$(bash "$source_dir/scripts/check-doc-commands.sh" \
  tests/doc_commands/sample.md tests/doc_commands/absent.md \
  tests/doc_commands/text_only.md 2>&1) || status=$?
expected="check-doc-commands: tests/doc_commands/sample.md:7: ok, status 0
check-doc-commands: tests/doc_commands/sample.md:13: not run: needs a parallel port
check-doc-commands: tests/doc_commands/sample.md:18: ok, status 3
check-doc-commands: tests/doc_commands/sample.md:26: FAILED: status 1, not 0; the block:
  | echo partial; false; echo never
  its last output:
  > partial
check-doc-commands: tests/doc_commands/absent.md: no such page here; nothing to run
check-doc-commands: tests/doc_commands/text_only.md: no sh block
check-doc-commands: 1 of 3 blocks failed"
# The times vary; the rest must be exactly this.
# shellcheck disable=SC2001 # a pattern, not a fixed string
got=$(sed 's/ ([0-9]* s)//' <<<"$output")
failures=0
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; failures=1; }
[ "$got" = "$expected" ] || {
  echo "output differs:"
  diff <(echo "$expected") <(echo "$got") || true
  failures=1
}
[ ! -e "$home_file" ] || {
  echo "a block wrote into the real HOME: $home_file"
  rm -f "$home_file"
  failures=1
}
exit "$failures"
