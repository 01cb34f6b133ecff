#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the installation and package checks use: man and lexgrog
# (man-db) with groff to render the manual page, dpkg-shlibdeps (dpkg-dev)
# to compute the package's dependencies. Only as root with apt-get;
# otherwise it says what is missing, and the checks that need it skip.
set -euo pipefail

missing=()
command -v man >/dev/null && command -v lexgrog >/dev/null ||
  missing+=(man-db)
command -v nroff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)

bash "$(dirname "$0")/../../scripts/install-missing.sh" tests/install \
  "${missing[@]}" ||
  echo "tests/install: the manual page checks will skip and the package's" \
    "Depends falls back to the libraries' owners without version bounds" >&2
