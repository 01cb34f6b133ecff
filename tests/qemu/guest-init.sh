#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# The test guest's init. It runs the suite that the kernel command line
# names (piotest_suite=NAME, /suites/NAME.sh): the suite loads its modules
# and sets up its device, piotest runs on every case in /cases, the suite
# tries its other users of the device, and what it all found out goes over
# the second serial port as a tar archive. A tar keeps every byte, CR LF
# included, and its headers show whether the archive arrived whole.
#
# A case NAME is /cases/NAME.in (piotest's standard input) and, optionally,
# /cases/NAME.env (shell assignments: PIOPORT_DRIVER, default the suite's;
# RUN_AS, the user to run piotest as: "outsider", or "printer" of the group
# lp that owns the device, as on a Debian host; PROCESS_LIMIT, that user's
# limit on processes (ulimit -u); TRACE=yes, to trace the run to
# NAME.trace; ARGS, piotest's arguments; and what the suite reads
# besides). For each case the
# results are NAME.stdout, NAME.stderr and NAME.status (exit status), and
# what the suite adds. Cases run in the order of their names.
#
# Each suite also runs its instance of the driver contract
# (run_contract), whose report comes back as NAME.stdout and NAME.status.

/bin/busybox mkdir -p /proc /sys /dev /tmp /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t devtmpfs devtmpfs /dev
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp

out=/tmp/out
mkdir -p "$out"
# Generous: only a hang reaches it.
bound=10

note() { echo "guest: $*"; }

modules=/lib/modules/$(uname -r)
load() {
  for module in "$@"; do
    insmod "$modules/$module.ko" || note "insmod $module failed"
  done
}

# Waits until the device file PATH exists, for at most ten seconds.
wait_for_device() {
  tries=0
  while [ ! -c "$1" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  [ -c "$1" ] || note "$1 did not appear"
}

# Waits until FILE holds TEXT, for at most ten seconds.
wait_for_text() {
  tries=0
  until grep -q "$2" "$1" 2>/dev/null || [ "$tries" -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

# The devices as a Debian host sets them up: group lp may use them, others
# not.
mkdir -p /etc
echo 'root:x:0:0::/:/bin/sh
outsider:x:1000:1000::/tmp:/bin/sh
printer:x:1001:1001::/tmp:/bin/sh' >/etc/passwd
echo 'root:x:0:
lp:x:7:printer
outsider:x:1000:
printer:x:1001:' >/etc/group
give_to_group_lp() {
  chgrp lp "$@"
  chmod 660 "$@"
}

# Runs the driver contract's rows that FILTER (--gtest_filter) picks, as
# result NAME.
run_contract() {
  timeout "$bound" /bin/driver_contract --gtest_filter="$2" \
    >"$out/$1.stdout" 2>&1
  echo $? >"$out/$1.status"
}

# The guest's user is root already: sudo, as piotest's advice writes it,
# just runs the command.
printf '#!/bin/sh\nexec "$@"\n' >/usr/bin/sudo
chmod 755 /usr/bin/sudo

# Unloads MODULES, lets piotest with PIOPORT_DRIVER=DRIVER fail to open
# NODE, and runs each module command of its line on standard error exactly
# as printed there (NAME.command); NAME.node says whether NODE appeared.
#   try_module_advice NAME DRIVER NODE MODULE...
try_module_advice() {
  name=$1
  node=$3
  PIOPORT_DRIVER=$2
  shift 3
  rmmod "$@" || note "rmmod $* failed"
  PIOPORT_DRIVER=$PIOPORT_DRIVER timeout "$bound" /bin/piotest </dev/null \
    >/dev/null 2>"$out/$name.stderr"
  # Each command runs to the bracket or the semicolon that ends it.
  grep -o 'sudo modprobe [^);]*' "$out/$name.stderr" >"$out/$name.command"
  while read -r command; do
    eval "$command" || note "$command failed"
  done <"$out/$name.command"
  wait_for_device "$node"
  if [ -c "$node" ]; then echo "$node appeared"; else echo "$node missing"; fi \
    >"$out/$name.node"
}

# What a suite may leave out.
default_driver=ppdev
before_case() { :; }
after_case() { :; }

suite=$(sed -n 's/.*piotest_suite=\([a-z]*\).*/\1/p' /proc/cmdline)
# shellcheck disable=SC1090
. "/suites/$suite.sh"

suite_setup

run_case() {
  name=$1
  PIOPORT_DRIVER=$default_driver
  RUN_AS=
  PROCESS_LIMIT=
  TRACE=
  ARGS=
  # shellcheck disable=SC1090
  [ -f "/cases/$name.env" ] && . "/cases/$name.env"
  before_case "$name"
  (
    export PIOPORT_DRIVER
    [ -n "$TRACE" ] && export PIOPORT_TRACE="$out/$name.trace"
    if [ -n "$RUN_AS" ] && [ -n "$PROCESS_LIMIT" ]; then
      exec timeout "$bound" su "$RUN_AS" -c \
        "ulimit -u $PROCESS_LIMIT && exec /bin/piotest $ARGS"
    fi
    if [ -n "$RUN_AS" ]; then
      exec timeout "$bound" su "$RUN_AS" -c "/bin/piotest $ARGS"
    fi
    # shellcheck disable=SC2086 # one word per argument
    exec timeout "$bound" /bin/piotest $ARGS
  ) <"/cases/$name.in" >"$out/$name.stdout" 2>"$out/$name.stderr"
  echo $? >"$out/$name.status"
  after_case "$name"
}

for input in /cases/*.in; do
  [ -f "$input" ] || continue
  name=${input##*/}
  run_case "${name%.in}"
done

suite_others

dmesg >"$out/dmesg.txt"
touch "$out/finished"
stty -F /dev/ttyS1 115200 raw -echo
# Closing the serial port waits until every byte has gone out.
tar -cf /dev/ttyS1 -C "$out" .
sync
poweroff -f
