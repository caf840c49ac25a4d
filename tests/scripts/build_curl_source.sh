#!/usr/bin/env bash
# scripts/build-curl --select-version against made-up machines: apt sources
# in either format (a local archive of source indexes), an installed libcurl4
# that those sources no longer hold, no sources at all, and sources that do
# not answer. Real apt; only dpkg-query is a stand-in.
set -euo pipefail
script=${1:?path of scripts/build-curl}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A local archive holding curl's source in two versions, neither of them the
# installed one, and a second one (backports, say) with a newer upstream
# release that the patches are not made for.
mkdir -p "$work/archive" "$work/newer"
for v in 7.88.1-10+deb12u5 7.88.1-10+deb12u15; do
  printf 'Package: curl\nBinary: curl, libcurl4\nVersion: %s\nMaintainer: x <x@example.org>\nArchitecture: any\nFormat: 3.0 (quilt)\nDirectory: .\nFiles:\n d41d8cd98f00b204e9800998ecf8427e 0 curl_%s.dsc\n\n' "$v" "$v"
done >"$work/archive/Sources"
printf 'Package: curl\nBinary: curl\nVersion: 8.5.0-2~bpo12+1\nMaintainer: x <x@example.org>\nArchitecture: any\nFormat: 3.0 (quilt)\nDirectory: .\nFiles:\n d41d8cd98f00b204e9800998ecf8427e 0 curl_8.5.0.dsc\n\n' >"$work/newer/Sources"

# A dpkg-query that says the machine has an older libcurl4 than any source.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "7.88.1-10+deb12u14"
STUB
chmod 755 "$work/bin/dpkg-query"

failed=0
passed=0
# case NAME EXPECTED_EXIT EXPECTED_TEXT SOURCES_FILE_NAME SOURCES_TEXT
case_() {
  local name=$1 want_rc=$2 want=$3 file=$4 text=$5 etc="$work/$1/etc" rc=0
  mkdir -p "$etc/sources.list.d" "$etc/apt.conf.d"
  [ -z "$file" ] || printf '%s\n' "$text" >"$etc/$file"
  printf 'Dir::Etc "%s";\n' "$etc" >"$work/$name/apt.conf"
  chmod -R a+rX "$work/$name"
  APT_CONFIG="$work/$name/apt.conf" PATH="$work/bin:$PATH" VYR_DEPS_CACHE="$work/$name/cache" \
    bash "$script" --select-version >"$work/$name/out" 2>"$work/$name/err" || rc=$?
  local out err lines
  out=$(cat "$work/$name/out")
  err=$(cat "$work/$name/err")
  lines=$(grep -c . "$work/$name/err" || true)
  if [ "$rc" != "$want_rc" ]; then
    echo "FAIL $name: exit $rc, expected $want_rc; stdout: $out; stderr: $err"
  elif [ "$want_rc" = 0 ] && [ "$out" != "$want" ]; then
    echo "FAIL $name: chose '$out', expected '$want'"
  elif [ "$want_rc" != 0 ] && { [ "$lines" != 1 ] || [[ "$err" != *"$want"* ]] || [[ "$err" == *"E: "* ]]; }; then
    echo "FAIL $name: expected one sentence with '$want', got: $err"
  else
    echo "PASS $name"
    passed=$((passed + 1))
    return 0
  fi
  failed=$((failed + 1))
}

case_ deb822_newest 0 7.88.1-10+deb12u15 sources.list.d/mirror.sources \
  "$(printf 'Types: deb\nURIs: file:%s\nSuites: ./\nTrusted: yes\n' "$work/archive")"
case_ one_line_list 0 7.88.1-10+deb12u15 sources.list \
  "$(printf '# a comment\ndeb [trusted=yes] file:%s ./\n' "$work/archive")"
case_ list_in_parts_with_deb_src 0 7.88.1-10+deb12u15 sources.list.d/local.list \
  "$(printf 'deb-src [trusted=yes] file:%s ./\n' "$work/archive")"
case_ deb822_both_types_and_newer_upstream 0 7.88.1-10+deb12u15 sources.list.d/two.sources \
  "$(printf 'Types: deb deb-src\nURIs: file:%s\nSuites: ./\nTrusted: yes\n\nTypes: deb\nURIs: file:%s\nSuites: ./\nTrusted: yes\n' "$work/archive" "$work/newer")"
case_ only_another_upstream 1 "but not 7.88.1" sources.list.d/newer.sources \
  "$(printf 'Types: deb\nURIs: file:%s\nSuites: ./\nTrusted: yes\n' "$work/newer")"
case_ commented_out 1 "name no archive" sources.list \
  "$(printf '# deb [trusted=yes] file:%s ./\n' "$work/archive")"
case_ no_sources 1 "name no archive" "" ""
case_ unreachable 1 "answered with curl's source" sources.list.d/gone.sources \
  "$(printf 'Types: deb\nURIs: file:%s/missing\nSuites: ./\nTrusted: yes\n' "$work")"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
