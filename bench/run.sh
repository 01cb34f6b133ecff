#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmarks: builds piotest as the default build makes it (build-bench)
# and profile-guided as packagers may (build-bench-pgo, -DPIOTEST_PGO=ON),
# the floor program and the input generator, then measures and prints one
# table per question:
#   - cost per command of both builds from command files of 10^4, 10^5 and
#     10^6 lines, standard output to a file, against the floor
#     (bench/floor.cpp), which issues the same reads and writes with the
#     same byte counts;
#   - system calls per command on standard input, standard output and the
#     device, against the fewest the request rules allow;
#   - peak resident memory for 1 MB and 1 GB of input, as short lines and
#     as one line;
#   - time per input byte for 64 MB and 1 GB, as short lines and as one
#     line;
#   - the round trip of one command on pipes against the floor's, a process
#     per command, and the trace's cost (bench/latency.sh).
# Inputs are generated into a scratch directory or piped, and removed at the
# end. The other tables measure the default build. Takes a few minutes; the
# 1 GB of short lines is the longest part. On a shared machine, pin it to
# one processor:
#
#   taskset -c 1 bash bench/run.sh   # BENCH_QUICK=1 for a smaller, rougher run
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PIOTEST_BENCH_BUILD_DIR:-build-bench}

mapfile -t missing < <(bash scripts/list-packages.sh --missing bench)
bash scripts/install-missing.sh bench "${missing[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIOTEST_TESTS=OFF \
  -DPIOTEST_PGO=OFF >/dev/null
cmake --build "$build" --target piotest -j "$(nproc)" >/dev/null
cmake -S . -B "$build-pgo" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIOTEST_TESTS=OFF -DPIOTEST_PGO=ON >/dev/null
cmake --build "$build-pgo" --target piotest -j "$(nproc)" >/dev/null
for tool in floor generate_input; do
  g++ -std=c++20 -O2 -Wall -Wextra "bench/$tool.cpp" -o "$build/$tool"
done
piotest=$root/$build/piotest
guided=$root/$build-pgo/piotest
floor=$root/$build/floor
generate=$root/$build/generate_input
# shellcheck source=bench/latency.sh
source bench/latency.sh
latency_build

scratch=$(mktemp -d "$root/$build/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mib=$((1 << 20))
gib=$((1 << 30))
if [ "${BENCH_QUICK:-0}" = 1 ]; then
  line_counts=(10000 100000)
  big=$((64 * mib))
else
  line_counts=(10000 100000 1000000)
  big=$gib
fi

now() { date +%s%N; }
# The median of a file of nanosecond counts, one a line, in seconds.
median_seconds() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.6f", m / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }
# The median of a file of numbers, one a line.
median_of() {
  sort -g "$1" | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.3f", m }'
}

echo "piotest benchmarks: $(uname -r), $(g++ --version | head -n 1)"
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs"
echo "Load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo

# --- Cost per command and system calls per command -----------------------
declare -A piotest_median guided_median floor_median piotest_ratio \
  guided_ratio stdin_calls stdout_calls device_calls
for n in "${line_counts[@]}"; do
  "$generate" commands "$n" >"commands-$n.txt"
  # The calls piotest makes for this input, replayed by the floor.
  strace -e trace=read,write,pread64,pwrite64,ioctl,lseek -s 0 -qq \
    -o "trace-$n.txt" "$piotest" <"commands-$n.txt" >"out-$n.txt"
  "$floor" compile "trace-$n.txt" "script-$n.bin"
  # After the first read of standard input, the device is the only other
  # descriptor piotest uses: the emulated port's handle, 3.
  read -r in out dev < <(awk '
    /^read\(0,/ { started = 1; ++in_calls }
    /^write\(1,/ { ++out_calls }
    started && /^[a-z0-9]+\(3,/ { ++dev_calls }
    END { print in_calls + 0, out_calls + 0, dev_calls + 0 }' "trace-$n.txt")
  stdin_calls[$n]=$in stdout_calls[$n]=$out device_calls[$n]=$dev
  # The three take turns, run for run, so that a change in the machine's
  # state (its load, the host's write-back) falls on all alike; one warm-up
  # each.
  runs=$((n >= 1000000 ? 12 : 20))
  : >"piotest-$n.times"
  : >"guided-$n.times"
  : >"floor-$n.times"
  : >"piotest-$n.ratios"
  : >"guided-$n.ratios"
  for ((i = 0; i <= runs; ++i)); do
    start=$(now)
    "$piotest" <"commands-$n.txt" >"out-$n.txt"
    middle=$(now)
    "$guided" <"commands-$n.txt" >"out-$n.txt"
    later=$(now)
    "$floor" replay "script-$n.bin" <"commands-$n.txt" >"floor-$n.txt"
    end=$(now)
    if ((i > 0)); then
      echo $((middle - start)) >>"piotest-$n.times"
      echo $((later - middle)) >>"guided-$n.times"
      echo $((end - later)) >>"floor-$n.times"
      # Each round's ratios, against the floor run in the same round.
      ratio_of $((middle - start)) $((end - later)) >>"piotest-$n.ratios"
      ratio_of $((later - middle)) $((end - later)) >>"guided-$n.ratios"
    fi
  done
  # Medians: the machine may be shared, and a median shrugs off a run that
  # another process slowed down. The ratio is the median of the rounds'
  # ratios, so that a change in the machine's load between rounds falls on
  # both sides of each ratio alike.
  piotest_median[$n]=$(median_seconds "piotest-$n.times")
  guided_median[$n]=$(median_seconds "guided-$n.times")
  floor_median[$n]=$(median_seconds "floor-$n.times")
  piotest_ratio[$n]=$(median_of "piotest-$n.ratios")
  guided_ratio[$n]=$(median_of "guided-$n.ratios")
  rm -f "trace-$n.txt" "out-$n.txt" "floor-$n.txt"
done

echo "Cost per command (standard output to a file; median of runs taken in"
echo "turn): the default build, the profile-guided one, the floor; each ratio"
echo "is the median of the rounds' ratios to the floor run in the same round"
echo
echo "| lines | default | ratio | per command | profile-guided | ratio | per command | floor |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
per_command() { awk -v p="$1" -v n="$2" 'BEGIN { printf "%.2f", p / n * 1e6 }'; }
for n in "${line_counts[@]}"; do
  p=${piotest_median[$n]} g=${guided_median[$n]} f=${floor_median[$n]}
  printf '| %s | %.3f s | %s | %s us | %.3f s | %s | %s us | %.3f s |\n' \
    "$n" "$p" "${piotest_ratio[$n]}" "$(per_command "$p" "$n")" \
    "$g" "${guided_ratio[$n]}" "$(per_command "$g" "$n")" "$f"
done
echo
echo "System calls per command (strace), against the fewest the rules allow:"
echo "standard input reads 4096 bytes at a time and once more to find its"
echo "end; standard output takes two writes per command (the flush before"
echo "each line read sends the echo up to its last line feed, then the"
echo "prompt) and three more for the banner, the first prompt and the end;"
echo "the device takes one request per command, which the emulated port"
echo "answers in the process, without a system call."
echo
# The device's requests, as the platform's trace states them.
n=${line_counts[0]}
PIOPORT_TRACE=$scratch/requests.txt "$piotest" <"commands-$n.txt" >/dev/null
device=$(awk '/^DosOpen .*PIOPORT/ { sub(/.* h=/, ""); sub(/ .*/, ""); h = $0 }
  h != "" && ($1 == "DosRead" || $1 == "DosWrite") && $2 == "h=" h { ++c }
  END { print c + 0 }' requests.txt)
echo "Device requests for $n commands, from PIOPORT_TRACE: $device" \
  "($(awk -v c="$device" -v n="$n" 'BEGIN { print c / n }') per command;" \
  "the rules: one read or one write each)."
echo
echo "| lines | stdin reads | fewest | stdout writes | fewest | device calls | fewest |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for n in "${line_counts[@]}"; do
  bytes=$((2 * n))
  fewest_in=$(((bytes + 4095) / 4096 + 1))
  fewest_out=$((2 * n + 3))
  per() { awk -v c="$1" -v n="$n" 'BEGIN { printf "%.4f", c / n }'; }
  printf '| %s | %s (%s) | %s (%s) | %s (%s) | %s (%s) | %s | 0 |\n' "$n" \
    "$(per "${stdin_calls[$n]}")" "${stdin_calls[$n]}" \
    "$(per "$fewest_in")" "$fewest_in" \
    "$(per "${stdout_calls[$n]}")" "${stdout_calls[$n]}" \
    "$(per "$fewest_out")" "$fewest_out" "${device_calls[$n]}"
done
echo

# --- Peak memory and time per byte ---------------------------------------
# One run of piotest on piped input, standard output to /dev/null: prints
# the wall time in nanoseconds and the peak resident set in KiB.
measure() {
  local shape=$1 bytes=$2 start end
  start=$(now)
  "$generate" "$shape" "$bytes" |
    /usr/bin/time -f %M -o rss.txt "$piotest" >/dev/null
  end=$(now)
  echo "$((end - start)) $(cat rss.txt)"
}
# The best of several runs: the fastest is the least disturbed.
best_of() {
  local shape=$1 bytes=$2 tries=$3 best='' rss='' t r
  for _ in $(seq "$tries"); do
    read -r t r < <(measure "$shape" "$bytes")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t rss=$r; fi
  done
  echo "$best $rss"
}

declare -A time_ns rss_kib
for shape in short single; do
  for bytes in "$mib" $((64 * mib)) "$big"; do
    # One run of the longest input: a gigabyte of commands takes a while.
    tries=3
    [ "$shape" = short ] && [ "$bytes" -ge "$gib" ] && tries=1
    read -r t r < <(best_of "$shape" "$bytes" "$tries")
    time_ns[$shape,$bytes]=$t rss_kib[$shape,$bytes]=$r
  done
done
size_name() { [ "$1" -ge "$gib" ] && echo "$(($1 / gib)) GB" || echo "$(($1 / mib)) MB"; }

echo "Peak resident memory (/usr/bin/time; short lines are 64-byte r"
echo "commands, one line is a single line feed at the end)"
echo
echo "| input | short lines | one line |"
echo "|---|---:|---:|"
for bytes in "$mib" "$big"; do
  printf '| %s | %s KiB | %s KiB |\n' "$(size_name "$bytes")" \
    "${rss_kib[short,$bytes]}" "${rss_kib[single,$bytes]}"
done
printf '| largest / smallest | %s | %s |\n' \
  "$(ratio "${rss_kib[short,$big]}" "${rss_kib[short,$mib]}")" \
  "$(ratio "${rss_kib[single,$big]}" "${rss_kib[single,$mib]}")"
echo
echo "Time per input byte (piped input, standard output to /dev/null)"
echo
echo "| input | short lines | one line |"
echo "|---|---:|---:|"
for bytes in $((64 * mib)) "$big"; do
  printf '| %s | %s ns | %s ns |\n' "$(size_name "$bytes")" \
    "$(awk -v t="${time_ns[short,$bytes]}" -v b="$bytes" 'BEGIN { printf "%.3f", t / b }')" \
    "$(awk -v t="${time_ns[single,$bytes]}" -v b="$bytes" 'BEGIN { printf "%.3f", t / b }')"
done
per_byte_ratio() {
  awk -v big="${time_ns[$1,$big]}" -v small="${time_ns[$1,$((64 * mib))]}" \
    -v scale="$((big / (64 * mib)))" 'BEGIN { printf "%.2f", big / scale / small }'
}
printf '| %s / 64 MB | %s | %s |\n' "$(size_name "$big")" \
  "$(per_byte_ratio short)" "$(per_byte_ratio single)"
echo

# --- Round trip, process per command, the trace's cost --------------------
latency_tables

echo "Load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
