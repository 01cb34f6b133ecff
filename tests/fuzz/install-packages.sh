#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the fuzz smoke runs use: clang++ with its sanitizer and
# libFuzzer runtimes (clang, libclang-rt-dev). Only as root with apt-get;
# otherwise it says what is missing, and the fuzz tests skip.
set -euo pipefail

missing=()
command -v clang++ >/dev/null || missing+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' \
  >/dev/null || missing+=(libclang-rt-dev)

bash "$(dirname "$0")/../../scripts/install-missing.sh" tests/fuzz \
  "${missing[@]}" ||
  echo "tests/fuzz: the fuzz smoke runs will skip" >&2
