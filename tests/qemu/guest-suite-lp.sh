# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# The lp suite of the test guest (guest-init.sh): piotest through lp on two
# emulated parallel ports, each with a printer that writes to a file on the
# host; the driver contract runs on the second after the cases. Each case
# adds NAME.data, the data register of DATA_PORT (a case setting,
# /dev/parport0 by default) afterwards, as ppdev_probe data prints it;
# ppdev is loaded beside lp, as on a Debian host.
# shellcheck disable=SC2034,SC2154 # shared with guest-init.sh
default_driver="lp"

suite_setup() {
  load parport
  # Under QEMU, with IRQ 7, the kernel freezes when it hands the port from
  # one claimer to a waiting other; without an interrupt it does not.
  # The ports are named, since parport_pc takes the IRQ from PnP otherwise.
  insmod "$modules/parport_pc.ko" io=0x378,0x278 irq=none,none ||
    note "insmod parport_pc failed"
  load ppdev lp
  for device in /dev/parport0 /dev/parport1 /dev/lp0 /dev/lp1; do
    wait_for_device "$device"
    give_to_group_lp "$device"
  done
}

before_case() {
  DATA_PORT=${DATA_PORT:-/dev/parport0}
}

after_case() {
  ppdev_probe data "$DATA_PORT" >"$out/$1.data" 2>&1
  DATA_PORT=
}

# Waits until no piotest process is left, for at most TRIES tenths of a
# second.
wait_until_no_piotest() {
  tries=0
  while pidof piotest >/dev/null && [ "$tries" -lt "$1" ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

suite_others() {
  probe_input=/tmp/probe.in
  printf 'r\nq\n' >"$probe_input"

  # One piotest has /dev/lp0 open, waiting at its prompt: lp allows one open
  # at a time, so a second piotest fails to open at once.
  export PIOPORT_DRIVER=lp:/dev/lp0
  mkfifo /tmp/holder.in
  /bin/piotest </tmp/holder.in >"$out/held.stdout" 2>"$out/held.stderr" &
  holder=$!
  exec 3>/tmp/holder.in
  wait_for_text "$out/held.stdout" "command: "
  timeout "$bound" /bin/piotest <"$probe_input" \
    >"$out/open-while-open.stdout" 2>"$out/open-while-open.stderr"
  echo $? >"$out/open-while-open.status"
  echo q >&3
  exec 3>&-
  wait "$holder"
  echo $? >"$out/held.status"

  # Another program holds the port through ppdev: lp's open sleeps until the
  # port is free, and piotest gives up after its wait.
  mkfifo /tmp/claimer.in
  ppdev_probe hold /dev/parport0 </tmp/claimer.in >"$out/claimer.probe" 2>&1 &
  claimer=$!
  exec 4>/tmp/claimer.in
  wait_for_text "$out/claimer.probe" "held"
  PIOPORT_DRIVER=lp:/dev/lp0,wait=500 timeout "$bound" /bin/piotest \
    <"$probe_input" >"$out/open-while-claimed.stdout" \
    2>"$out/open-while-claimed.stderr"
  echo $? >"$out/open-while-claimed.status"
  # Only the opener is left, still inside lp's open, which a signal would
  # break.
  pidof piotest | wc -w >"$out/waiting-while-claimed.count"
  # Where close_range is refused, the opener left waiting holds none of
  # piotest's handles either: the reader of its output ends as it does.
  PIOPORT_DRIVER=lp:/dev/lp0,wait=500 timeout "$bound" \
    fail_system_call close_range ENOSYS /bin/piotest <"$probe_input" \
    2>"$out/no-close-range.stderr" |
    timeout 5 cat >"$out/no-close-range.stdout"
  echo $? >"$out/no-close-range.status"
  exec 4>&-
  wait "$claimer"
  # The open that piotest left waiting now completes, and closes again.
  wait_until_no_piotest 100
  pidof piotest | wc -w >"$out/left-after-claim.count"

  # The port is free again, and so is /dev/lp0.
  echo q | timeout "$bound" /bin/piotest \
    >"$out/open-after-claim.stdout" 2>"$out/open-after-claim.stderr"
  echo $? >"$out/open-after-claim.status"

  # A signal during lp's wait for the port is held back until the open has
  # given up, and then ends the process before the console goes on. On the
  # second port, so that the first's waiting opener is no matter.
  mkfifo /tmp/claimer1.in
  ppdev_probe hold /dev/parport1 </tmp/claimer1.in >"$out/claimer1.probe" 2>&1 &
  claimer1=$!
  exec 5>/tmp/claimer1.in
  wait_for_text "$out/claimer1.probe" "held"
  PIOPORT_DRIVER=lp:/dev/lp1,wait=1000 PIOPORT_TRACE="$out/signalled.trace" \
    /bin/piotest <"$probe_input" >"$out/signalled.stdout" \
    2>"$out/signalled.stderr" &
  signalled=$!
  sleep 0.3
  kill -TERM "$signalled"
  wait "$signalled"
  echo $? >"$out/signalled.status"
  exec 5>&-
  wait "$claimer1"
  wait_until_no_piotest 100

  # A link that flips between a printer and a FIFO while piotest opens it:
  # piotest opens what it looked at, never a FIFO, and nothing of it stays.
  mkfifo /tmp/flip.fifo
  (
    while :; do
      ln -sfn /dev/lp1 /tmp/flip
      ln -sfn /tmp/flip.fifo /tmp/flip
    done
  ) &
  flipper=$!
  for run in $(seq 1 30); do
    PIOPORT_DRIVER=lp:/tmp/flip,wait=0 timeout "$bound" /bin/piotest \
      <"$probe_input" >/dev/null 2>>"$out/flip.stderr"
    echo "$run $?" >>"$out/flip.status"
  done
  kill "$flipper"
  wait "$flipper"
  wait_until_no_piotest 20
  pidof piotest | wc -w >"$out/left-after-flip.count"

  # ppdev beside lp shares the port, with a timer on the shared claim's
  # wait; the claim gives SIGALRM back as it found it, so a SIGALRM that
  # comes later still ends piotest. Were it still caught, piotest would go
  # on and end with its input instead.
  mkfifo /tmp/alarmed.in
  PIOPORT_DRIVER=ppdev:/dev/parport1 /bin/piotest </tmp/alarmed.in \
    >"$out/alarmed.stdout" 2>"$out/alarmed.stderr" &
  alarmed=$!
  exec 6>/tmp/alarmed.in
  wait_for_text "$out/alarmed.stdout" "command: "
  kill -ALRM "$alarmed"
  exec 6>&-
  wait "$alarmed"
  echo $? >"$out/alarmed.status"
  run_contract contract 'Lp/*'

  # With every parport module gone, lp's advice brings /dev/lp0 back.
  try_module_advice modules-lp lp /dev/lp0 lp ppdev parport_pc parport
}
