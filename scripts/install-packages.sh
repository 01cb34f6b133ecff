#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that the README's commands use, when it runs
# as root with apt-get (as CI does): on a bare Debian with nothing but this
# tree, it is the first command to run. The packages are debian/control's
# Build-Depends (the build and its test suite) and scripts/test-packages.txt
# (the QEMU test with its kernel, the fuzz runs, the package and static
# checks, the benchmarks, the Windows core under Wine); scripts/list-packages.sh reads both. It says what
# it will install before it does; with PIOTEST_NO_INSTALL=1, or not as
# root, it installs nothing and says which are missing: without the build's
# own packages nothing builds, and without the others the tests and checks
# that need them skip and say so.
#
#   bash scripts/install-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-packages: not a Debian system; install by hand what the" \
    "README's Prerequisites list" >&2
  exit 1
fi

mapfile -t missing < <(bash scripts/list-packages.sh --missing all)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "${PIOTEST_NO_INSTALL:-}" != 1 ] && [ "$(id -u)" -eq 0 ] &&
  command -v apt-get >/dev/null 2>&1; then
  echo "install-packages: installing ${#missing[@]} Debian packages with" \
    "apt-get: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -qx 'linux-image-amd64'; then
    echo "install-packages: among them a kernel, linux-image-amd64, which" \
      "the QEMU test boots (installed without an initrd: INITRD=No)"
  fi
  echo "install-packages: PIOTEST_NO_INSTALL=1 installs nothing"
fi
# The kernel is only booted from /boot/vmlinuz-*; INITRD=No skips building
# the initrd that its installation would otherwise make for /boot.
INITRD=No bash scripts/install-missing.sh install-packages "${missing[@]}"
