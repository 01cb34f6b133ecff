#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that the README's commands use, when it runs
# as root with apt-get (as CI does): on a bare Debian 12 with nothing but
# this tree, it is the first command to run. Otherwise it says which are
# missing: without the build's own packages nothing builds, and without the
# others the tests and checks that need them skip and say so.
#
#   bash scripts/install-packages.sh
#
# The areas with their own installer (tests/*/install-packages.sh: the QEMU
# guest, the fuzz runs, the installation checks) are run from here too;
# every package goes through scripts/install-missing.sh.
set -uo pipefail
cd "$(dirname "$0")/.."

# Whether a Debian package is installed.
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'
}

missing=()
want() {
  local package
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
}

if command -v dpkg-query >/dev/null 2>&1; then
  # The build and the tests.
  want cmake g++ make libgtest-dev
  # The Debian package (scripts/check-package.sh): its build dependencies
  # (debian/control's Build-Depends; dpkg-dev, man-db and groff-base come
  # from tests/install), its lint and hardening report, autopkgtest, and
  # the reproducibility check's clock and report of differences.
  want debhelper lintian devscripts autopkgtest faketime diffoscope-minimal
  # The static checks (git lists the files to format) and the benchmarks.
  want clang-tidy cppcheck clang-format git strace time
  # The README's commands that act as another user.
  want sudo
else
  echo "install-packages: not a Debian system; install by hand what the" \
    "README's Prerequisites list" >&2
fi

status=0
bash scripts/install-missing.sh install-packages "${missing[@]}" || status=1

for setup in tests/*/install-packages.sh; do
  [ -f "$setup" ] && { bash "$setup" || status=1; }
done
exit "$status"
