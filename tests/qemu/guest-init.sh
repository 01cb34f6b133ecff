#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# The test guest's init. It loads the parallel-port modules, runs piotest on
# every case in /cases, tries second users of the port while piotest holds
# it, and sends what it found out over the second serial port as a tar
# archive. A tar keeps every byte, CR LF included, and its headers show
# whether the archive arrived whole.
#
# A case NAME is /cases/NAME.in (piotest's standard input) and, optionally,
# /cases/NAME.env (shell assignments: PIOPORT_DRIVER, default "ppdev", and
# RUN_AS, the user to run piotest as: "outsider", or "printer" of the group
# lp that owns the port, as on a Debian host). For each case the results are
# NAME.stdout, NAME.stderr, NAME.status (exit status) and NAME.data (the data
# register afterwards, as ppdev_probe data prints it). Cases run in the
# order of their names.

/bin/busybox mkdir -p /proc /sys /dev /tmp /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t devtmpfs devtmpfs /dev
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp

out=/tmp/out
mkdir -p "$out"
port=/dev/parport0
# Generous: only a hang reaches it.
bound=10

note() { echo "guest: $*"; }

for module in parport parport_pc ppdev; do
  insmod "/lib/modules/$module.ko" || note "insmod $module failed"
done
tries=0
while [ ! -c "$port" ] && [ "$tries" -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
[ -c "$port" ] || note "$port did not appear"

# The port as a Debian host sets it up: group lp may use it, others not.
mkdir -p /etc
echo 'root:x:0:0::/:/bin/sh
outsider:x:1000:1000::/tmp:/bin/sh
printer:x:1001:1001::/tmp:/bin/sh' >/etc/passwd
echo 'root:x:0:
lp:x:7:printer
outsider:x:1000:
printer:x:1001:' >/etc/group
chgrp lp "$port"
chmod 660 "$port"

# Waits until FILE holds TEXT, for at most ten seconds.
wait_for_text() {
  tries=0
  until grep -q "$2" "$1" 2>/dev/null || [ "$tries" -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

run_case() {
  name=$1
  (
    PIOPORT_DRIVER=ppdev
    RUN_AS=
    # shellcheck disable=SC1090
    [ -f "/cases/$name.env" ] && . "/cases/$name.env"
    export PIOPORT_DRIVER
    if [ -n "$RUN_AS" ]; then
      exec timeout "$bound" su "$RUN_AS" -c /bin/piotest
    fi
    exec timeout "$bound" /bin/piotest
  ) <"/cases/$name.in" >"$out/$name.stdout" 2>"$out/$name.stderr"
  echo $? >"$out/$name.status"
  ppdev_probe data "$port" >"$out/$name.data" 2>&1
}

for input in /cases/*.in; do
  [ -f "$input" ] || continue
  name=${input##*/}
  run_case "${name%.in}"
done

export PIOPORT_DRIVER=ppdev
probe_input=/tmp/probe.in
printf 'r\nq\n' >"$probe_input"

# piotest holds the port: a plain claim and a second piotest must both be
# refused, and at once.
mkfifo /tmp/holder.in
/bin/piotest </tmp/holder.in >"$out/held.stdout" 2>"$out/held.stderr" &
holder=$!
exec 3>/tmp/holder.in
wait_for_text "$out/held.stdout" "command: "
timeout "$bound" ppdev_probe claim "$port" >"$out/claim-while-held.probe" 2>&1
echo $? >"$out/claim-while-held.status"
timeout "$bound" /bin/piotest <"$probe_input" >"$out/open-while-held.stdout" \
  2>"$out/open-while-held.stderr"
echo $? >"$out/open-while-held.status"
echo q >&3
exec 3>&-
wait "$holder"
echo $? >"$out/held.status"
# Released with piotest's close: the port is free again.
timeout "$bound" ppdev_probe claim "$port" >"$out/claim-after-close.probe" 2>&1
echo $? >"$out/claim-after-close.status"

# Another program holds the port without PPEXCL: piotest cannot have it
# exclusively, and must not wait for it either.
mkfifo /tmp/sharer.in
ppdev_probe hold "$port" </tmp/sharer.in >"$out/shared.probe" 2>&1 &
sharer=$!
exec 4>/tmp/sharer.in
wait_for_text "$out/shared.probe" "held"
timeout "$bound" /bin/piotest <"$probe_input" \
  >"$out/open-while-shared.stdout" 2>"$out/open-while-shared.stderr"
echo $? >"$out/open-while-shared.status"
exec 4>&-
wait "$sharer"

dmesg >"$out/dmesg.txt"
touch "$out/finished"
stty -F /dev/ttyS1 115200 raw -echo
# Closing the serial port waits until every byte has gone out.
tar -cf /dev/ttyS1 -C "$out" .
sync
poweroff -f
