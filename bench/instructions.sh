#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A command's own instructions, counted as bench/RESULTS.md counts them:
# callgrind's total for command files of 10^4 and 10^5 commands (r, 1 and 0
# in turn), and their difference over the 9 * 10^4 commands between, so
# that the start and the end fall out. The count is the same from run to
# run, whatever the machine's load. Standard output goes to a file (fully
# buffered), or with "line" to /dev/null (line-buffered, as on a terminal).
#
#   bash bench/instructions.sh [PROGRAM] [file|line]
#
# PROGRAM is build-bench/piotest, the default build as bench/run.sh makes
# it, unless given.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t missing < <(bash scripts/list-packages.sh --missing bench)
bash scripts/install-missing.sh bench "${missing[@]}"

program=$(realpath "${1:-build-bench/piotest}")
output=${2:-file}
case $output in
file | line) ;;
*)
  echo "instructions.sh: standard output to \"file\" or \"line\", not $output" >&2
  exit 2
  ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra bench/generate_input.cpp \
  -o "$scratch/generate_input"

# callgrind's total for n commands.
total_for() {
  local n=$1 to=$scratch/out.txt
  [ "$output" = line ] && to=/dev/null
  "$scratch/generate_input" commands "$n" >"$scratch/commands-$n.txt"
  valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind-$n" \
    "$program" <"$scratch/commands-$n.txt" >"$to" 2>"$scratch/valgrind-$n.txt"
  awk '/^summary:/ { print $2 }' "$scratch/callgrind-$n"
}

small=$(total_for 10000)
large=$(total_for 100000)
awk -v s="$small" -v l="$large" -v o="$output" 'BEGIN {
  printf "%.0f instructions a command, standard output to %s (%d for 10^4 commands, %d for 10^5)\n",
    (l - s) / 90000, o == "line" ? "/dev/null" : "a file", s, l }'
