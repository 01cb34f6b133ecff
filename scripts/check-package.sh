#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages with dpkg-buildpackage from a
# clean copy of this tree (its tracked and new files, no build folder) in a
# temporary folder, and checks what it made:
# - the .deb, unpacked with dpkg-deb -x: it holds the program, its manual
#   page, the copyright file, the changelog and doc/hardware.md and nothing
#   outside the folders a package like it uses; carries the control fields of
#   debian/control and the version of debian/changelog, which the program's
#   --version prints too; depends on exactly the packages that own the
#   libraries the program loads; and its program is hardened
#   (hardening-check, when installed);
# - lintian -I --pedantic on the .changes, source and binary: no error and
#   no warning (when installed);
# - autopkgtest with the null server, on this machine, as root only (it
#   installs the package, and removes it again afterwards unless it was
#   installed before);
# - with --reproducible, reprotest builds the package twice more without
#   the tests (nocheck: the package is the same), the second time varied in
#   all that a build may not depend on (build path, file order on disk,
#   time, time zone, locale, umask, environment, home, kernel name, address
#   layout, number of processors): every .deb must be the same, byte for
#   byte; diffoscope shows what differs.
# The first build runs the upstream test suite as the package build does.
# The packages, the .changes, .dsc and .buildinfo and the build logs land in
# OUT_DIR (default build-package in this tree, which git ignores), never
# beside the tree.
#   bash scripts/check-package.sh [--reproducible] [OUT_DIR]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
reproducible=false
if [ "${1:-}" = --reproducible ]; then
  reproducible=true
  shift
fi
out=${1:-$source_dir/build-package}
jobs=$(nproc 2>/dev/null || echo 2)

failures=0
fail() {
  echo "check-package: FAILED: $*" >&2
  failures=$((failures + 1))
}

for tool in dpkg-buildpackage dpkg-parsechangelog dpkg-deb dpkg-query \
  readelf ldd dh; do
  command -v "$tool" >/dev/null || {
    echo "check-package: $tool is missing (bash scripts/install-packages.sh" \
      "installs it)" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/piotest[_-]* "$out"/*.log

# Copies the tree's files into DIR/piotest, as a fresh clone with the
# working tree's edits would have them.
copy_tree() {
  local target=$1/piotest
  mkdir -p "$target"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" &&
      git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' name; do
        [ -e "$name" ] && printf '%s\0' "$name"
      done | tar --null --files-from=- -cf -) | tar -xf - -C "$target"
  else
    tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' \
      --exclude=./.git -cf - . | tar -xf - -C "$target"
  fi
}

# Builds the packages in DIR from a copy of the tree, with the environment
# given after DIR; the log goes to DIR/build.log.
build_packages() {
  local dir=$1
  shift
  copy_tree "$dir"
  if ! (cd "$dir/piotest" && env "$@" dpkg-buildpackage -us -uc) \
    >"$dir/build.log" 2>&1; then
    tail -n 60 "$dir/build.log" >&2
    echo "check-package: dpkg-buildpackage failed; the whole log is" \
      "$dir/build.log, kept in $out" >&2
    cp "$dir/build.log" "$out/"
    exit 1
  fi
}

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
started=$(date +%s)
echo "check-package: building piotest $version with dpkg-buildpackage" \
  "(and the test suite)"
build_packages "$work/first" DEB_BUILD_OPTIONS="parallel=$jobs"
echo "check-package: built in $(($(date +%s) - started)) s"
package=$work/first/piotest_${version}_$arch.deb
changes=$work/first/piotest_${version}_$arch.changes
for made in "$package" "$changes"; do
  [ -f "$made" ] || {
    echo "check-package: dpkg-buildpackage made no $(basename "$made")" >&2
    exit 1
  }
done
grep -q 'not run here: the fuzz smoke runs' "$work/first/build.log" ||
  fail "the build log does not say which tests the package build leaves out"
grep -qE '^100% tests passed|tests passed, 0 tests failed' \
  "$work/first/build.log" || fail "the package build ran no test suite"
echo "check-package: checking $package"

root=$work/root
mkdir "$root"
dpkg-deb -x "$package" "$root/unpacked"
unpacked=$root/unpacked

# Contents: the program, the compressed page, the copyright file, the
# changelog and the hardware page (uncompressed, at the path the manual
# page names), each owned by root; anything else only under the folders
# that a package of a command-line tool uses.
docs=./usr/share/doc/piotest
listing=$(cd "$unpacked" && find . -type f -o -type l | sort)
for expected in ./usr/bin/piotest ./usr/share/man/man1/piotest.1.gz \
  "$docs/copyright" "$docs/changelog.gz" "$docs/hardware.md"; do
  grep -qxF "$expected" <<<"$listing" || fail "the package lacks $expected"
done
while read -r name; do
  case $name in
    ./usr/bin/piotest | ./usr/share/man/man1/* | "$docs"/*) ;;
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
# licence of LICENSE; the changelog is debian/changelog, compressed.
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
cmp -s "$unpacked/$docs/hardware.md" "$source_dir/doc/hardware.md" ||
  fail "the packaged hardware.md is not doc/hardware.md"
cmp -s <(gzip -dc "$unpacked/$docs/changelog.gz" 2>/dev/null) \
  "$source_dir/debian/changelog" ||
  fail "changelog.gz is not debian/changelog, compressed"

# Control fields: those of debian/control; the version of debian/changelog,
# which the program prints too.
field() { dpkg-deb --field "$package" "$1"; }
control_field() {
  sed -n "/^$1:/{s/^$1: *//;p;q}" "$source_dir/debian/control"
}
[ "$(field Package)" = piotest ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] ||
  fail "Version: $(field Version), debian/changelog's is $version"
program_version=$("$unpacked/usr/bin/piotest" --version </dev/null) || true
[ "$program_version" = "piotest $version" ] ||
  fail "piotest --version prints $program_version, the package is $version"
[ "$(field Architecture)" = "$arch" ] ||
  fail "Architecture: $(field Architecture)"
for name in Section Priority Maintainer; do
  [ "$(field "$name")" = "$(control_field "$name")" ] ||
    fail "$name: $(field "$name"), debian/control says $(control_field "$name")"
done
[[ "$(field Maintainer)" =~ ^[^\<]*piotest[^\<]*\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer: $(field Maintainer) does not name the project"
[ "$(field Description | head -n1)" = "$(control_field Description)" ] ||
  fail "Description: $(field Description | head -n1)"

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
# where those lack the mark (Debian 12 and 13), no program can have it, and
# that check is left out. Branch protection is a mark of AArch64 programs,
# which the hardening-check of Debian 13 asks of every architecture's; it is
# left out elsewhere.
if command -v hardening-check >/dev/null; then
  skipped=()
  start_files=$(c++ -print-file-name=Scrt1.o)
  readelf --notes "$start_files" 2>/dev/null |
    grep -q 'x86 feature: IBT, SHSTK' || {
    skipped+=(--nocfprotection)
    echo "check-package: $start_files carries no IBT/SHSTK mark;" \
      "control-flow protection not checked" >&2
  }
  # Its --help exits 1.
  help=$(hardening-check --help 2>&1 || true)
  if [ "$arch" != arm64 ] && grep -q -- --nobranchprotection <<<"$help"; then
    skipped+=(--nobranchprotection)
  fi
  hardening-check "${skipped[@]}" "$program" >"$root/hardening" ||
    fail "hardening-check: $(grep -i ': no' "$root/hardening" | tr '\n' ' ')"
  sed 's/^/check-package: /' "$root/hardening"
else
  echo "check-package: hardening-check is missing (package devscripts);" \
    "hardening not checked" >&2
fi

# lintian as Debian's archive runs it, and more, on the whole upload: no
# error, no warning.
if command -v lintian >/dev/null; then
  # As root it says that it would rather not be; that is no finding.
  lintian_status=0
  lintian_output=$(lintian -I --pedantic --fail-on error,warning \
    "$changes" 2>&1) || lintian_status=$?
  lintian_output=$(grep -v '^running with root privileges' \
    <<<"$lintian_output" || true)
  [ "$lintian_status" -eq 0 ] || fail "lintian: $lintian_output"
  if grep -qE '^[EW]:' <<<"$lintian_output"; then
    fail "lintian: $lintian_output"
  fi
  [ -z "$lintian_output" ] || echo "check-package: lintian: $lintian_output"
  echo "check-package: lintian -I --pedantic: no error, no warning"
else
  echo "check-package: lintian is missing; the package is not linted" >&2
fi

# debian/tests on the installed package. The null server installs it on
# this machine, which only root may do.
if ! command -v autopkgtest >/dev/null; then
  echo "check-package: autopkgtest is missing; debian/tests not run" >&2
elif [ "$(id -u)" -ne 0 ]; then
  echo "check-package: not root; debian/tests not run (as root:" \
    "autopkgtest $out/$(basename "$changes") -- null)" >&2
else
  was_installed=false
  dpkg-query -W -f='${Status}' piotest 2>/dev/null | grep -q ' installed$' &&
    was_installed=true
  autopkgtest_status=0
  autopkgtest --output-dir "$work/autopkgtest" "$changes" -- null \
    >"$work/autopkgtest.log" 2>&1 || autopkgtest_status=$?
  cp "$work/autopkgtest.log" "$out/"
  if [ "$autopkgtest_status" -ne 0 ]; then
    tail -n 40 "$work/autopkgtest.log" >&2
    fail "autopkgtest exits $autopkgtest_status"
  fi
  sed 's/^/check-package: autopkgtest: /' "$work/autopkgtest/summary"
  $was_installed || dpkg --remove piotest >/dev/null
fi

# Reproducibility: two more builds, the second varied by reprotest in all
# that a build may not depend on. Two variations are left out: another
# user and group (reprotest would need those accounts made beforehand) and
# another host and domain name (it needs a namespace that a container may
# not allow).
if $reproducible; then
  if ! command -v reprotest >/dev/null; then
    fail "reprotest is missing (bash scripts/install-packages.sh installs" \
      "it); reproducibility not checked"
  else
    echo "check-package: reprotest: building twice more (nocheck), the" \
      "second time varied"
    copy_tree "$work/repro"
    rm -rf "$out/reprotest"
    if (cd "$work/repro/piotest" && reprotest --min-cpus="$jobs" \
      --vary=-user_group,-domain_host --store-dir="$out/reprotest" \
      --build-command "DEB_BUILD_OPTIONS='nocheck parallel=$jobs' \
        dpkg-buildpackage -b -us -uc -Pnocheck" \
      . '../*.deb' -- null) >"$out/reprotest.log" 2>&1; then
      sed -n 's/^\([0-9a-f]\{64\}\)  .*\/\(piotest[^/]*\.deb\)$/\2 \1/p' \
        "$out/reprotest.log" |
        sed 's/^/check-package: reprotest: the same bytes in both builds: /'
    else
      tail -n 40 "$out/reprotest.log" >&2
      fail "reprotest: the package differs between the builds, or a build" \
        "failed; the log is $out/reprotest.log, the differences in" \
        "$out/reprotest"
    fi
  fi
fi

cp "$work"/first/*.deb "$work"/first/*.changes "$work"/first/*.dsc \
  "$work"/first/*.tar.* "$work"/first/*.buildinfo "$out/"
cp "$work/first/build.log" "$out/build.log"

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures problem(s); the packages are in $out" >&2
  exit 1
fi
echo "check-package: $(basename "$package") holds the program, its page," \
  "the copyright file, the changelog and hardware.md; Depends: $depends;" \
  "in $out"
