#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the test guest's initramfs: busybox, the kernel's parport, parport_pc
# and ppdev modules, piotest and ppdev_probe (both linked statically), the
# guest init, and the cases for piotest.
#
#   make-initramfs.sh OUTPUT KERNEL_VERSION PIOTEST PROBE CASES_DIR
set -eu

if [ $# -ne 5 ]; then
  echo "usage: make-initramfs.sh OUTPUT KERNEL_VERSION PIOTEST PROBE CASES_DIR" >&2
  exit 2
fi
output=$1
kernel_version=$2
piotest=$3
probe=$4
cases=$5
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d "${output}.root.XXXXXX")
trap 'rm -rf "$root"' EXIT

# mktemp makes the directory private; the guest's other users need to see
# into its root.
chmod 755 "$root"
mkdir -p "$root/bin" "$root/sbin" "$root/lib/modules" "$root/cases"
cp /bin/busybox "$root/bin/busybox"
cp "$piotest" "$root/bin/piotest"
cp "$probe" "$root/bin/ppdev_probe"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox" "$root/bin/piotest" \
  "$root/bin/ppdev_probe"
cp -R "$cases/." "$root/cases/"

# busybox insmod takes plain modules; Debian ships them plain, but a kernel
# may compress them.
modules=/lib/modules/$kernel_version/kernel/drivers
for module in parport/parport parport/parport_pc char/ppdev; do
  name=${module##*/}
  if [ -f "$modules/$module.ko" ]; then
    cp "$modules/$module.ko" "$root/lib/modules/$name.ko"
  elif [ -f "$modules/$module.ko.xz" ]; then
    xz -dc "$modules/$module.ko.xz" >"$root/lib/modules/$name.ko"
  elif [ -f "$modules/$module.ko.zst" ]; then
    zstd -dqc "$modules/$module.ko.zst" >"$root/lib/modules/$name.ko"
  else
    echo "make-initramfs.sh: no module $module for kernel $kernel_version" >&2
    exit 1
  fi
done

(cd "$root" && find . | cpio --quiet -o -H newc -R 0:0) >"$output"
