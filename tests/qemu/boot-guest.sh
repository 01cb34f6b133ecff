#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots the test guest once: Debian's kernel in qemu-system-x86_64 (TCG)
# running one SUITE of cases (see guest-init.sh for the case files and the
# results):
#   ppdev  piotest through ppdev on an emulated ISA parallel port at 0x378
#          with nothing attached
#   lp     piotest through lp on two emulated parallel ports whose printers
#          write to WORK_DIR/printer0.out and WORK_DIR/printer1.out
#   usblp  piotest through usblp on the kernel's own USB printer gadget,
#          over dummy_hcd inside the guest
# The results land in WORK_DIR/out, the guest's console in
# WORK_DIR/console.log.
#
#   boot-guest.sh SUITE GUEST_BIN_DIR CASES_DIR WORK_DIR [TIME_LIMIT_SECONDS]
#
# GUEST_BIN_DIR holds piotest, ppdev_probe, printer_gadget and
# driver_contract, all linked statically. Exits 0 when the guest finished and its results arrived, 77
# when packages are missing (named on standard output), 1 otherwise, with
# what failed: the guest's failing step and its output, or the end of its
# console.
set -u

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  echo "usage: boot-guest.sh SUITE GUEST_BIN_DIR CASES_DIR WORK_DIR" \
    "[TIME_LIMIT]" >&2
  exit 2
fi
suite=$1
bin=$2
cases=$3
work=$4
time_limit=${5:-180}
case "$suite" in
  ppdev) ports="-parallel null" ;;
  lp)
    ports="-parallel file:$work/printer0.out -parallel file:$work/printer1.out"
    ;;
  usblp) ports="" ;;
  *)
    echo "boot-guest.sh: unknown suite $suite" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
missing_exit=77

missing=$("$here/install-packages.sh" --check)
if [ -n "$missing" ]; then
  echo "missing packages: $missing"
  exit $missing_exit
fi

# The newest installed kernel that has the parallel-port modules.
kernel_version=""
for image in $(printf '%s\n' /boot/vmlinuz-* | sort -V); do
  [ -f "$image" ] || continue
  version=${image#/boot/vmlinuz-}
  if ls /lib/modules/"$version"/kernel/drivers/char/ppdev.ko* >/dev/null 2>&1
  then
    kernel_version=$version
  fi
done
if [ -z "$kernel_version" ]; then
  echo "missing packages: linux-image-amd64 (no kernel in /boot with ppdev)"
  exit $missing_exit
fi
kernel=/boot/vmlinuz-$kernel_version
if [ ! -r "$kernel" ]; then
  echo "missing packages: none, but $kernel is not readable by this user"
  exit $missing_exit
fi

mkdir -p "$work/out"
initramfs=$work/initramfs.cpio
"$here/make-initramfs.sh" "$initramfs" "$kernel_version" "$bin" "$cases" ||
  exit 1

# The first serial port is the guest's console, the second carries the
# results.
# shellcheck disable=SC2086 # $ports is one word per option
timeout --kill-after=5 "$time_limit" qemu-system-x86_64 \
  -accel tcg -m 256 -smp 1 -nodefaults -display none -no-reboot \
  -monitor none \
  -kernel "$kernel" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 quiet piotest_suite=$suite" \
  -serial "file:$work/console.log" \
  -serial "file:$work/results.tar" \
  $ports \
  </dev/null >"$work/qemu.log" 2>&1
qemu_status=$?

tar -xf "$work/results.tar" -C "$work/out" 2>/dev/null
if [ ! -f "$work/out/finished" ]; then
  echo "the guest did not finish (qemu exit status $qemu_status;" \
    "124 means it ran past ${time_limit} s). End of its console:"
  tail -n 30 "$work/console.log" "$work/qemu.log" 2>/dev/null
  exit 1
fi
if [ -f "$work/out/failed" ]; then
  cat "$work/out/failed"
  exit 1
fi
exit 0
