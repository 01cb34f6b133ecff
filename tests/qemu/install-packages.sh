#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the QEMU test of the real printer port
# needs: the emulator, a kernel with the parport, lp and USB printer
# modules (host and gadget side, and dummy_hcd), a static busybox
# and cpio for the guest's initramfs.
#
#   install-packages.sh          installs what is missing when run as root
#                                with apt-get; otherwise says loudly what is
#                                missing. Exits 0 either way: without the
#                                packages only that test is skipped.
#   install-packages.sh --check  prints the missing packages, one line, and
#                                installs nothing.
set -u

packages="qemu-system-x86 linux-image-amd64 busybox-static cpio kmod"

missing_packages() {
  missing=""
  for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
    case "$status" in
      *" installed") ;;
      *) missing="$missing $package" ;;
    esac
  done
  echo "${missing# }"
}

missing=$(missing_packages)
if [ "${1:-}" = "--check" ]; then
  [ -n "$missing" ] && echo "$missing"
  exit 0
fi
if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "install-packages.sh: installing for the QEMU port test: $missing"
  # The kernel is only booted from /boot/vmlinuz-*; INITRD=No skips building
  # the initrd that its installation would otherwise make for /boot.
  # shellcheck disable=SC2086 # one word per package
  if apt-get update -q &&
    INITRD=No DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends $missing; then
    exit 0
  fi
  missing=$(missing_packages)
  [ -z "$missing" ] && exit 0
fi

cat <<EOF
********************************************************************
* The QEMU test of the real printer port will be SKIPPED.
* Missing Debian packages: $missing
* Install them as root with:
*   INITRD=No apt-get install --no-install-recommends $missing
********************************************************************
EOF
exit 0
