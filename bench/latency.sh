# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# shellcheck disable=SC2154 # build, root, piotest, floor, generate, scratch: run.sh's
# The round trip of one command, sourced by bench/run.sh, which has built
# piotest ($piotest), the floor ($floor) and the input generator
# ($generate) and works in $scratch. Three tables:
#   - the round trip of one command on pipes (bench/latency.cpp), its
#     percentiles for the floor's answer (floor answer: one read, two
#     writes a command) and for piotest untraced, traced and traced with
#     time stamps, all on the emulated port;
#   - the cost of a command from a command file with the trace off, on,
#     and on with time stamps, and the system calls of each;
#   - a process per command (a shell loop starting bench/one_byte.cpp)
#     against piotest's cost per command, one at a time and from a file.

# Builds the two helper programs into the build directory.
latency_build() {
  g++ -std=c++20 -O2 -Wall -Wextra bench/latency.cpp -o "$build/latency"
  # Linked against the C library alone, as a small trigger program is.
  g++ -std=c++20 -O2 -Wall -Wextra -Wl,--as-needed bench/one_byte.cpp \
    -o "$build/one_byte"
  latency=$root/$build/latency
  one_byte=$root/$build/one_byte
}

# The command a trigger sends, what piotest answers to it on the emulated
# port, and the prompt after it.
latency_command=1
printf -v latency_echo 'echo write 0xff: ok\r\n\r\n'
latency_prompt='command: '

# Seconds for n commands as microseconds a command.
latency_per_command_us() {
  awk -v s="$1" -v n="$2" 'BEGIN { printf "%.2f", s / n * 1e6 }'
}

# The system calls of an strace -c summary, name and count, by name.
latency_calls_by_name() {
  awk 'NF >= 5 && $1 !~ /^-/ && $NF != "total" && $NF != "syscall" {
    print $NF, $4 }' "$1" |
    sort
}

# Runs a command with the trace as kind says: off, on, or timed (on, with
# time stamps), the trace to latency-trace.txt.
latency_with_trace() {
  local kind=$1
  shift
  case $kind in
  off) "$@" ;;
  on) PIOPORT_TRACE=latency-trace.txt "$@" ;;
  timed) PIOPORT_TRACE=latency-trace.txt PIOPORT_TRACE_TIME=1 "$@" ;;
  esac
}

# One latency run: prints p50 p99 p99.9 max mean, in microseconds.
latency_run() {
  local count=$1
  shift
  "$latency" "$count" "$latency_command" "$latency_prompt" "$@"
}

latency_tables() {
  local trips processes trace_lines runs off_s start end i
  if [ "${BENCH_QUICK:-0}" = 1 ]; then
    trips=10000 processes=1000 trace_lines=10000 runs=5
  else
    trips=100000 processes=10000 trace_lines=100000 runs=7
  fi

  # --- Round trip percentiles ---------------------------------------------
  # The four take turns, round by round, so that the machine's load falls
  # on all alike; the table shows the round with the median p50 of each.
  local -a names=(floor off on timed)
  local -A result
  local round name
  for round in 1 2 3; do
    for name in "${names[@]}"; do
      if [ "$name" = floor ]; then
        result[$name,$round]=$(latency_run "$trips" "$floor" answer \
          "$latency_echo" "$latency_prompt")
      else
        result[$name,$round]=$(latency_with_trace "$name" \
          latency_run "$trips" "$piotest")
      fi
    done
  done
  # The round whose p50 is the median of the three.
  local -A chosen
  for name in "${names[@]}"; do
    chosen[$name]=$(for round in 1 2 3; do echo "${result[$name,$round]}"; done |
      sort -n -k 1,1 | sed -n 2p)
  done

  echo "Round trip of one command (bench/latency.cpp: \"$latency_command\" and a"
  echo "line feed written into standard input, a pipe, until the next prompt"
  echo "has arrived on standard output, a pipe), $trips round trips after"
  echo "1000 to warm up, the emulated port; of three rounds taken in turn,"
  echo "the one with the median p50. The floor answers each line with one"
  echo "read and two writes of piotest's byte counts (bench/floor.cpp answer)."
  echo
  echo "| program | p50 | p99 | p99.9 | max | mean |"
  echo "|---|---:|---:|---:|---:|---:|"
  local label p50 p99 p999 max mean f50 f99 f999 fmax fmean
  read -r f50 f99 f999 fmax fmean <<<"${chosen[floor]}"
  for name in "${names[@]}"; do
    case $name in
    floor) label='floor' ;;
    off) label='piotest' ;;
    on) label='piotest, PIOPORT_TRACE' ;;
    timed) label='piotest, PIOPORT_TRACE and PIOPORT_TRACE_TIME=1' ;;
    esac
    read -r p50 p99 p999 max mean <<<"${chosen[$name]}"
    if [ "$name" = floor ]; then
      printf '| %s | %s us | %s us | %s us | %s us | %s us |\n' "$label" \
        "$p50" "$p99" "$p999" "$max" "$mean"
    else
      printf '| %s | %s us (%s) | %s us (%s) | %s us (%s) | %s us (%s) | %s us (%s) |\n' \
        "$label" "$p50" "$(ratio "$p50" "$f50")" "$p99" "$(ratio "$p99" "$f99")" \
        "$p999" "$(ratio "$p999" "$f999")" "$max" "$(ratio "$max" "$fmax")" \
        "$mean" "$(ratio "$mean" "$fmean")"
    fi
  done
  echo
  echo "(In brackets: the ratio to the floor's.)"
  echo

  # --- The cost of the trace ----------------------------------------------
  "$generate" commands "$trace_lines" >"latency-commands.txt"
  local -a kinds=(off on timed)
  local kind
  for kind in "${kinds[@]}"; do : >"latency-$kind.times"; done
  for ((i = 0; i <= runs; ++i)); do
    for kind in "${kinds[@]}"; do
      start=$(now)
      latency_with_trace "$kind" "$piotest" <latency-commands.txt \
        >latency-out.txt
      end=$(now)
      if ((i > 0)); then
        echo $((end - start)) >>"latency-$kind.times"
      fi
    done
  done
  local lines_per_command
  lines_per_command=$(awk -v l="$(wc -l <latency-trace.txt)" -v n="$trace_lines" \
    'BEGIN { printf "%.1f", l / n }')
  # The system calls of 10^4 commands, by name and count.
  "$generate" commands 10000 >latency-calls-commands.txt
  local -A calls
  for kind in "${kinds[@]}"; do
    latency_with_trace "$kind" strace -f -c -o "latency-calls-$kind.txt" \
      "$piotest" <latency-calls-commands.txt >latency-out.txt
    calls[$kind]=$(awk '$NF == "total" { print $4 }' "latency-calls-$kind.txt")
  done
  local same=yes
  # -c sorts by time: compare the calls by name.
  if ! diff -q <(latency_calls_by_name latency-calls-on.txt) \
    <(latency_calls_by_name latency-calls-timed.txt) >/dev/null; then
    same=no
  fi

  echo "The trace's cost: a command file of $trace_lines commands (r, 1 and 0 in"
  echo "turn), standard output and the trace to files, $runs runs of each in"
  echo "turn, medians; the trace has $lines_per_command lines a command."
  echo
  echo "| trace | time | per command | ratio to no trace | system calls for 10^4 commands (strace -f -c) |"
  echo "|---|---:|---:|---:|---:|"
  local s label_k count
  off_s=$(median_seconds latency-off.times)
  for kind in "${kinds[@]}"; do
    s=$(median_seconds "latency-$kind.times")
    case $kind in
    off) label_k='none' count=${calls[off]} ;;
    on) label_k='PIOPORT_TRACE' count=${calls[on]} ;;
    timed) label_k='PIOPORT_TRACE, PIOPORT_TRACE_TIME=1' count=${calls[timed]} ;;
    esac
    printf '| %s | %.3f s | %s us | %s | %s |\n' "$label_k" "$s" \
      "$(latency_per_command_us "$s" "$trace_lines")" "$(ratio "$s" "$off_s")" \
      "$count"
  done
  echo
  echo "The timed trace's system calls equal the untimed one's, call by call: $same."
  echo

  # --- A process per command ----------------------------------------------
  local shell_ns shell_us file_us trip_us
  start=$(now)
  for ((i = 0; i < processes; ++i)); do
    "$one_byte"
  done >/dev/null
  end=$(now)
  shell_ns=$((end - start))
  shell_us=$(awk -v t="$shell_ns" -v n="$processes" 'BEGIN { printf "%.2f", t / n / 1e3 }')
  file_us=$(latency_per_command_us "$off_s" "$trace_lines")
  read -r _ _ _ _ trip_us <<<"${chosen[off]}"
  echo "A process per command: a shell loop (bash) starting bench/one_byte.cpp,"
  echo "which writes one byte to standard output (/dev/null) and ends, $processes"
  echo "times; against piotest's cost per command, one command at a time (the"
  echo "mean round trip above) and from a command file (the untraced run"
  echo "above)."
  echo
  echo "| way | per command | process per command / this |"
  echo "|---|---:|---:|"
  printf '| a process per command | %s us | 1.00 |\n' "$shell_us"
  printf '| piotest, one command at a time on pipes | %s us | %s |\n' \
    "$trip_us" "$(ratio "$shell_us" "$trip_us")"
  printf '| piotest, from a command file | %s us | %s |\n' \
    "$file_us" "$(ratio "$shell_us" "$file_us")"
  echo
  rm -f latency-*.txt latency-*.times
}
