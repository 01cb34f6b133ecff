#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages given after WHO when this runs as root with
# apt-get (as CI does), unless PIOTEST_NO_INSTALL=1. Exits 0 when they were
# installed, or when none was given; otherwise says loudly on standard
# error which are missing, and exits 1 so that the caller can tell what
# will not run.
#
#   install-missing.sh WHO [PACKAGE...]
set -euo pipefail

who=$1
shift
[ $# -eq 0 ] && exit 0

if [ "${PIOTEST_NO_INSTALL:-}" = 1 ]; then
  echo "$who: MISSING PACKAGES $* (not installed: PIOTEST_NO_INSTALL=1)" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "$who: installing $*"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "$@" >/dev/null
  exit 0
fi
echo "$who: MISSING PACKAGES $*" >&2
exit 1
