#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the QEMU test of the real printer port
# needs: the emulator, a kernel with the parport, lp and USB printer
# modules (host and gadget side, and dummy_hcd), a static busybox
# and cpio for the guest's initramfs.
#
#   install-packages.sh          installs what is missing when run as root
#                                with apt-get (unless PIOTEST_NO_INSTALL=1);
#                                otherwise says loudly what is
#                                missing. Exits 0 either way: without the
#                                packages only that test is skipped.
#   install-packages.sh --check  prints the missing packages, one line, and
#                                installs nothing.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# The list is the "qemu" line of scripts/test-packages.txt.
packages=$(bash "$here/../../scripts/list-packages.sh" qemu | tr '\n' ' ')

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

# The kernel is only booted from /boot/vmlinuz-*; INITRD=No skips building
# the initrd that its installation would otherwise make for /boot.
# shellcheck disable=SC2086 # one word per package
if INITRD=No bash "$here/../../scripts/install-missing.sh" \
  tests/qemu $missing; then
  exit 0
fi
missing=$(missing_packages)
[ -z "$missing" ] && exit 0

cat <<EOF
********************************************************************
* The QEMU test of the real printer port will be SKIPPED.
* Missing Debian packages: $missing
* Install them as root with:
*   INITRD=No apt-get install --no-install-recommends $missing
********************************************************************
EOF
exit 0
