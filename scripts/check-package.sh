#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and the Debian package in a build folder and checks the
# package: unpacked into a temporary root with dpkg-deb -x, it must hold the
# program, its manual page, the copyright file and the changelogs, and
# nothing outside the folders a package like it uses; carry the expected
# control fields; depend on exactly the packages that own the libraries the
# program loads; and have a hardened program. lintian -I --pedantic, when
# installed, must find no error and no warning.
#   bash scripts/check-package.sh [BUILD_DIR]      (default: build)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)

failures=0
fail() {
  echo "check-package: FAILED: $*" >&2
  failures=$((failures + 1))
}

for tool in cpack dpkg-deb dpkg-query readelf ldd; do
  command -v "$tool" >/dev/null || {
    echo "check-package: $tool is missing" >&2
    exit 1
  }
done

# The package holds only the program, so only the program is built.
cmake --build "$build" --target piotest -j "$(nproc 2>/dev/null || echo 2)" \
  >/dev/null
cpack_log=$(cd "$build" && cpack -G DEB 2>&1) || {
  echo "$cpack_log" >&2
  echo "check-package: cpack -G DEB failed" >&2
  exit 1
}
package=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' \
  <<<"$cpack_log")
[ -f "$package" ] || {
  echo "$cpack_log" >&2
  echo "check-package: cpack named no package" >&2
  exit 1
}
echo "check-package: checking $package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root/unpacked"
unpacked=$root/unpacked

# Contents: the program, the compressed page, the copyright file and the
# changelogs, each owned by root; anything else only under the folders that
# a package of a command-line tool uses.
docs=./usr/share/doc/piotest
listing=$(cd "$unpacked" && find . -type f -o -type l | sort)
for expected in ./usr/bin/piotest ./usr/share/man/man1/piotest.1.gz \
  "$docs/copyright" "$docs/changelog.gz" "$docs/changelog.Debian.gz"; do
  grep -qxF "$expected" <<<"$listing" || fail "the package lacks $expected"
done
while read -r name; do
  case $name in
    ./usr/bin/piotest | ./usr/share/man/man1/* | "$docs"/* | \
      ./usr/share/lintian/overrides/piotest) ;;
    *) fail "the package holds $name" ;;
  esac
done <<<"$listing"
while read -r mode owner _ _ _ name; do
  [ "$owner" = root/root ] || fail "$name is owned by $owner"
  case $name in
    */) ;;
    ./usr/bin/piotest) [ "$mode" = -rwxr-xr-x ] || fail "$name is $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$name is $mode" ;;
  esac
done < <(dpkg-deb --contents "$package")
program=$unpacked/usr/bin/piotest
page=$unpacked/usr/share/man/man1/piotest.1.gz
if readelf --section-headers --wide "$program" | grep -q '\.debug_info'; then
  fail "usr/bin/piotest is not stripped"
fi
if ! gzip -t "$page" 2>/dev/null; then
  fail "the manual page is not gzip-compressed"
elif ! cmp -s <(gzip -dc "$page") "$source_dir/doc/piotest.1"; then
  fail "the packaged page is not doc/piotest.1"
fi

# The copyright file is in Debian's machine-readable form and carries the
# licence of LICENSE; the changelogs are whole gzip files.
copyright=$unpacked/$docs/copyright
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" ||
  fail "the copyright file names no Expat (MIT) licence"
cmp -s <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") \
  <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" |
    sed 's/^ \.$//; s/^ //') ||
  fail "the licence text of the copyright file is not that of LICENSE"
for changelog in changelog.gz changelog.Debian.gz; do
  gzip -t "$unpacked/$docs/$changelog" 2>/dev/null ||
    fail "$changelog is not gzip-compressed"
done

# Control fields. The version is the project's with a Debian revision, and
# the newest entry of the Debian changelog names it.
field() { dpkg-deb --field "$package" "$1"; }
upstream=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$build/CPackConfig.cmake")
revision=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' \
  "$build/CPackConfig.cmake")
version=$upstream-$revision
[ "$(field Package)" = piotest ] || fail "Package: $(field Package)"
if [ -z "$upstream" ] || [ -z "$revision" ] ||
  [ "$(field Version)" != "$version" ]; then
  fail "Version: $(field Version), the project's with its revision is $version"
fi
changelog_version=$(gzip -dc "$unpacked/$docs/changelog.Debian.gz" |
  sed -n '1s/^piotest (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "the Debian changelog's newest entry is ${changelog_version:-none}," \
    "the package's version $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]*piotest[^\<]*\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer: $(field Maintainer) does not name the project"
[[ "$(field Description)" == "printer-port driver test console"$'\n'* ]] ||
  fail "Description: $(field Description)"

# Depends: one entry per package that owns a library the program loads.
owner_of() {
  local path=$1 alias
  case $path in
    /usr/*) alias=${path#/usr} ;;
    *) alias=/usr$path ;;
  esac
  { dpkg-query --search "$path" || dpkg-query --search "$alias"; } \
    2>/dev/null | head -n1 | sed 's/[:,].*//'
}
loaded=()
while read -r soname; do
  path=$(ldd "$program" | awk -v lib="$soname" '$1 == lib { print $3 }')
  owner=$(owner_of "$path")
  [ -n "$owner" ] || fail "no package owns $soname ($path)"
  loaded+=("$owner")
done < <(readelf --dynamic --wide "$program" |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
expected_depends=$(printf '%s\n' "${loaded[@]}" | sort -u)
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' |
  sed '/^$/d' | sort -u)
[ "$depends_names" = "$expected_depends" ] ||
  fail "Depends: $depends; the program loads libraries of:" \
    "$(tr '\n' ' ' <<<"$expected_depends")"
if command -v dpkg-shlibdeps >/dev/null; then
  # dpkg-shlibdeps bounds each entry by the symbols the program uses.
  while read -r entry; do
    [[ "$entry" == *"(>= "*")" ]] || fail "Depends entry without bound: $entry"
  done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
fi

# The unpacked program runs, and the page renders.
(cd "$root" && env -u PIOPORT_DRIVER -u PIOPORT_TRACE -u PIOPORT_FAIL \
  PIOPORT_DRIVER=none "$program" </dev/null >"$root/stdout" 2>&1) &&
  status=0 || status=$?
[ "$status" -eq 1 ] || fail "PIOPORT_DRIVER=none piotest exits $status"
grep -q 'open device: error!' "$root/stdout" ||
  fail "PIOPORT_DRIVER=none piotest prints: $(cat "$root/stdout")"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man -l cannot show the page"
  [ -z "$warnings" ] || fail "man warns: $warnings"
else
  echo "check-package: man is missing (package man-db); page not rendered" >&2
fi

# Hardening: hardening-check (devscripts) must say yes to every check it
# can decide. Control-flow protection is marked on a program only when every
# object linked into it is marked, the C library's start files included;
# where those lack the mark (Debian 12), no program can have it, and that
# check is left out.
if command -v hardening-check >/dev/null; then
  skip_cfi=()
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  start_files=$("${compiler:-c++}" -print-file-name=Scrt1.o)
  readelf --notes "$start_files" 2>/dev/null |
    grep -q 'x86 feature: IBT, SHSTK' || {
    skip_cfi=(--nocfprotection)
    echo "check-package: $start_files carries no IBT/SHSTK mark;" \
      "control-flow protection not checked" >&2
  }
  hardening-check "${skip_cfi[@]}" "$program" >"$root/hardening" ||
    fail "hardening-check: $(grep -i ': no' "$root/hardening" | tr '\n' ' ')"
  sed 's/^/check-package: /' "$root/hardening"
else
  echo "check-package: hardening-check is missing (package devscripts);" \
    "hardening not checked" >&2
fi

# lintian as Debian's archive runs it, and more: no error, no warning.
if command -v lintian >/dev/null; then
  # As root it says that it would rather not be; that is no finding.
  lintian_status=0
  lintian_output=$(lintian -I --pedantic --fail-on error,warning \
    "$package" 2>&1) || lintian_status=$?
  lintian_output=$(grep -v '^running with root privileges' \
    <<<"$lintian_output" || true)
  [ "$lintian_status" -eq 0 ] || fail "lintian: $lintian_output"
  [ -z "$(grep -E '^[EW]:' <<<"$lintian_output")" ] ||
    fail "lintian: $lintian_output"
  [ -z "$lintian_output" ] || echo "check-package: lintian: $lintian_output"
else
  echo "check-package: lintian is missing; the package is not linted" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures problem(s) in $package" >&2
  exit 1
fi
echo "check-package: $(basename "$package") holds the program, its page," \
  "the copyright file and the changelogs; Depends: $depends"
