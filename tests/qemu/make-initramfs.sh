#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the test guest's initramfs: busybox, the kernel modules of every
# suite (parport, lp and ppdev; the USB host, the USB printer gadget and
# dummy_hcd) where modprobe finds them, the programs of GUEST_BIN_DIR (piotest, ppdev_probe,
# printer_gadget, driver_contract and fail_system_call, all linked
# statically), the guest
# init with its suites, and the cases for piotest.
#
#   make-initramfs.sh OUTPUT KERNEL_VERSION GUEST_BIN_DIR CASES_DIR
set -eu

if [ $# -ne 4 ]; then
  echo "usage: make-initramfs.sh OUTPUT KERNEL_VERSION GUEST_BIN_DIR CASES_DIR" >&2
  exit 2
fi
output=$1
kernel_version=$2
bin=$3
cases=$4
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d "${output}.root.XXXXXX")
trap 'rm -rf "$root"' EXIT

# mktemp makes the directory private; the guest's other users need to see
# into its root.
chmod 755 "$root"
modules_dir=$root/lib/modules/$kernel_version
mkdir -p "$root/bin" "$root/sbin" "$modules_dir" "$root/cases" \
  "$root/suites"
cp /bin/busybox "$root/bin/busybox"
for program in piotest ppdev_probe printer_gadget driver_contract \
  fail_system_call; do
  cp "$bin/$program" "$root/bin/$program"
  chmod 755 "$root/bin/$program"
done
cp "$here/guest-init.sh" "$root/init"
for suite in "$here"/guest-suite-*.sh; do
  cp "$suite" "$root/suites/${suite##*/guest-suite-}"
done
chmod 755 "$root/init" "$root/bin/busybox"
cp -R "$cases/." "$root/cases/"

# busybox insmod takes plain modules; Debian ships them plain, but a kernel
# may compress them.
modules=/lib/modules/$kernel_version/kernel
for module in drivers/parport/parport drivers/parport/parport_pc \
  drivers/char/ppdev drivers/char/lp \
  drivers/usb/common/usb-common drivers/usb/core/usbcore \
  drivers/usb/gadget/udc/udc-core drivers/usb/gadget/udc/dummy_hcd \
  fs/configfs/configfs drivers/usb/gadget/libcomposite \
  drivers/usb/gadget/function/usb_f_printer drivers/usb/class/usblp; do
  name=${module##*/}
  if [ -f "$modules/$module.ko" ]; then
    cp "$modules/$module.ko" "$modules_dir/$name.ko"
  elif [ -f "$modules/$module.ko.xz" ]; then
    xz -dc "$modules/$module.ko.xz" >"$modules_dir/$name.ko"
  elif [ -f "$modules/$module.ko.zst" ]; then
    zstd -dqc "$modules/$module.ko.zst" >"$modules_dir/$name.ko"
  else
    echo "make-initramfs.sh: no module $module for kernel $kernel_version" >&2
    exit 1
  fi
done
# modprobe, run in the guest as piotest's messages print it, finds each
# module and the ones it needs there.
/bin/busybox depmod -b "$root" "$kernel_version"

(cd "$root" && find . | cpio --quiet -o -H newc -R 0:0) >"$output"
