#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each over its seed corpus and
# then for a bounded number of runs or seconds. New inputs go to the build
# directory's corpus/<target>, failing inputs to its artifacts/; the seeds
# in fuzz/corpus stay as they are.
#
#   bash fuzz/run.sh                     # every target, 20000 runs each
#   bash fuzz/run.sh -t 600 -w 8 command_loop
#
# Options: -b DIR build directory (build-fuzz), -n RUNS, -t SECONDS (run
# for that long instead), -w WORKERS (parallel fuzzing processes),
# --build-only, --no-build. Exits 77, which CTest reports as skipped, when
# clang++ or its fuzzer runtime is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

build=$here/../build-fuzz
runs=20000
seconds=
workers=1
do_build=1
do_run=1
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -t) seconds=$2; shift 2 ;;
    -w) workers=$2; shift 2 ;;
    --build-only) do_run=0; shift ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(console_input command_loop)

cxx=${PIOTEST_FUZZ_CXX:-clang++}
skip() {
  echo "SKIPPED: fuzz targets not run: $1" >&2
  echo "  (the fuzz line of scripts/test-packages.txt; as root," \
    "bash scripts/install-packages.sh installs it)" >&2
  exit 77
}
command -v "$cxx" >/dev/null 2>&1 || skip "$cxx not found"

if [ "$do_build" = 1 ]; then
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*,' \
    'unsigned long) { return 0; }' >"$probe/probe.cpp"
  "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" \
    -o "$probe/probe" >/dev/null 2>&1 ||
    skip "$cxx cannot link -fsanitize=fuzzer,address,undefined"
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  [ -f "$build/CMakeCache.txt" ] && generator=()
  cmake -S "$here" -B "$build" "${generator[@]}" \
    -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
fi
[ "$do_run" = 1 ] || exit 0
# Parallel workers leave their logs (fuzz-N.log) in the current directory.
build=$(cd "$build" && pwd)
cd "$build"

# Inputs long enough to cross the 4096-byte refills of standard input.
max_len() {
  case $1 in
    console_input) echo 20000 ;;
    *) echo 6000 ;;
  esac
}

for target in "${targets[@]}"; do
  binary=$build/${target}_fuzzer
  # Without a build of its own, a missing target means its build skipped.
  [ -x "$binary" ] || [ "$do_build" = 1 ] || skip "$binary was not built"
  [ -x "$binary" ] || { echo "no fuzz target $binary" >&2; exit 1; }
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  limit=(-runs="$runs")
  [ -n "$seconds" ] && limit=(-max_total_time="$seconds")
  parallel=()
  [ "$workers" -gt 1 ] && parallel=(-workers="$workers" -jobs="$workers")
  echo "== $target: ${limit[*]} over fuzz/corpus/$target"
  "$binary" "${limit[@]}" "${parallel[@]}" -max_len="$(max_len "$target")" \
    -timeout=10 -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$corpus" "$here/corpus/$target"
done
