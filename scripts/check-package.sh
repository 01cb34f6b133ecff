#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package in a build folder and checks it: unpacked into a
# temporary root with dpkg-deb -x, it must hold the program and its manual
# page and nothing else, carry the expected control fields, and depend on
# exactly the packages that own the libraries the program loads.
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

# Contents: the program and the compressed page, owned by root.
listing=$(cd "$unpacked" && find . -type f -o -type l | sort)
expected_listing=$'./usr/bin/piotest\n./usr/share/man/man1/piotest.1.gz'
[ "$listing" = "$expected_listing" ] ||
  fail "the package holds: $listing"
while read -r mode owner _ _ _ name; do
  [ "$owner" = root/root ] || fail "$name is owned by $owner"
  case $name in
    ./usr/bin/piotest) [ "$mode" = -rwxr-xr-x ] || fail "$name is $mode" ;;
    *.gz) [ "$mode" = -rw-r--r-- ] || fail "$name is $mode" ;;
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

# Control fields.
field() { dpkg-deb --field "$package" "$1"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$build/CPackConfig.cmake")
[ "$(field Package)" = piotest ] || fail "Package: $(field Package)"
if [ -z "$version" ] || [ "$(field Version)" != "$version" ]; then
  fail "Version: $(field Version), the project's is ${version:-unknown}"
fi
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer: $(field Maintainer)"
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

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures problem(s) in $package" >&2
  exit 1
fi
echo "check-package: $(basename "$package") holds the program and its page;" \
  "Depends: $depends"
