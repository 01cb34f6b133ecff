#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every ```sh block of the given Markdown pages (default README.md and
# every doc/*.md; a page that does not exist is said and passed over) as a
# reader would: each page from its top, in a scratch clone of this tree of
# its own (a clone with the working tree's edits), every block with bash
# -e -o pipefail from the clone's top folder, standard input from
# /dev/null and HOME in the scratch folder, so that nothing lands in the
# real one. A block fails when its status is not 0. Two comments on the
# line before a block change that:
#   <!-- not run: REASON -->   the block is not run; REASON is printed
#   <!-- exits: N -->          the block must end with status N
# Exits 1 when a block failed. Each block may take PIOTEST_DOC_TIMEOUT
# seconds (default 900).
#
#   bash scripts/check-doc-commands.sh [PAGE...]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
timeout=${PIOTEST_DOC_TIMEOUT:-900}
if [ $# -eq 0 ]; then
  set -- README.md
  for page in "$source_dir"/doc/*.md; do
    set -- "$@" "doc/${page##*/}"
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A clone of this tree in DIR, with the working tree's edits and new files.
scratch_clone() {
  git clone --quiet --no-hardlinks "$source_dir" "$1"
  (cd "$source_dir" &&
    git ls-files -z --modified --others --exclude-standard |
    while IFS= read -r -d '' name; do
      [ -e "$name" ] && printf '%s\0' "$name"
    done | tar --null --files-from=- -cf -) | tar -xf - -C "$1"
}

# Splits PAGE into DIR/NNN.sh, one file per ```sh block, and writes
# DIR/blocks: "NNN LINE KIND VALUE", KIND being run, exits or skip.
split_blocks() {
  awk -v dir="$2" '
    function flush_marker() { kind = "run"; value = "" }
    BEGIN { n = 0; inside = 0; flush_marker() }
    inside && /^```/ { inside = 0; close(file); flush_marker(); next }
    inside { print > file; next }
    /^```sh[ \t]*$/ {
      n++; inside = 1
      file = sprintf("%s/%03d.sh", dir, n)
      printf "" > file
      printf "%03d %d %s %s\n", n, NR, kind, value > (dir "/blocks")
      next
    }
    /^<!-- not run: .* -->[ \t]*$/ {
      kind = "skip"; value = $0
      sub(/^<!-- not run: /, "", value); sub(/ -->[ \t]*$/, "", value)
      next
    }
    /^<!-- exits: [0-9]+ -->[ \t]*$/ {
      kind = "exits"; value = $3
      next
    }
    /^[ \t]*$/ { next }
    { flush_marker() }
  ' "$1"
  touch "$2/blocks"
}

failures=0
checked=0
for page in "$@"; do
  if [ ! -f "$source_dir/$page" ]; then
    echo "check-doc-commands: $page: no such page here; nothing to run"
    continue
  fi
  slug=$(tr -c 'A-Za-z0-9\n' _ <<<"$page")
  blocks=$work/$slug.blocks
  clone=$work/$slug.clone
  mkdir -p "$blocks" "$work/$slug.home"
  split_blocks "$source_dir/$page" "$blocks"
  if [ ! -s "$blocks/blocks" ]; then
    echo "check-doc-commands: $page: no sh block"
    continue
  fi
  scratch_clone "$clone"
  while read -r number line kind value; do
    where="$page:$line"
    if [ "$kind" = skip ]; then
      echo "check-doc-commands: $where: not run: $value"
      continue
    fi
    expected=0
    [ "$kind" = exits ] && expected=$value
    started=$(date +%s)
    status=0
    # CMake's builds take every processor, as a reader's -j would; the
    # commands stay as written.
    (cd "$clone" && HOME=$work/$slug.home \
      CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
      timeout "$timeout" bash -e -o pipefail "$blocks/$number.sh" </dev/null) \
      >"$blocks/$number.log" 2>&1 || status=$?
    took=$(($(date +%s) - started))
    checked=$((checked + 1))
    if [ "$status" -eq "$expected" ]; then
      echo "check-doc-commands: $where: ok, status $status ($took s)"
    else
      failures=$((failures + 1))
      echo "check-doc-commands: $where: FAILED: status $status, not" \
        "$expected ($took s); the block:" >&2
      sed 's/^/  | /' "$blocks/$number.sh" >&2
      echo "  its last output:" >&2
      tail -n 30 "$blocks/$number.log" | sed 's/^/  > /' >&2
    fi
  done <"$blocks/blocks"
done

if [ "$failures" -ne 0 ]; then
  echo "check-doc-commands: $failures of $checked blocks failed" >&2
  exit 1
fi
echo "check-doc-commands: $checked blocks ran as written"
