#!/usr/bin/env bash
# The release artifacts as a publisher uses them. The Debian package is
# installed with dpkg, wraps an installer without a stub argument, verifies
# the result and has its manual page found; then it is purged (also when a
# check fails; a kelvo-pack installed before is purged too). The Windows
# archive is unpacked into an empty folder and its kelvo-pack.exe, run from
# there under Wine, wraps the same installer into the same bytes.
# usage: release_test.sh RELEASE-DIR
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$(realpath "$1")
deb=$(ls "$release"/kelvo-pack_*_amd64.deb)
zip=$(ls "$release"/kelvo-pack-*-win32.zip)
version=$(basename "$deb" | sed 's/^kelvo-pack_\(.*\)_amd64\.deb$/\1/')
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-release-test.XXXXXX")
purge() { as_root dpkg --purge kelvo-pack >/dev/null 2>&1; }
trap 'purge; rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
check() {  # check LABEL COMMAND...
  local label=$1; shift
  if "$@"; then passed=$((passed + 1)); return 0; fi
  failed=$((failed + 1))
  echo "FAILED: $label"
  return 1
}

# The installer: a program, as wrap takes no other (a tiny one made with
# mingw-w64), with 300,000 bytes of data after it.
printf 'int main(void) { return 0; }\n' >program.c
i686-w64-mingw32-gcc -s program.c -o program.exe || { echo "i686-w64-mingw32-gcc is missing" >&2; exit 1; }
{ cat program.exe; head -c 300000 /dev/urandom; } >setup.exe

# Some machines (container images) have dpkg skip manual pages and
# documentation: then the package must hold the file, which dpkg leaves out.
listing=$(dpkg-deb -c "$deb")
dpkg_excludes() {  # PATH
  local rule
  while read -r rule; do
    [[ $1 == ${rule#path-include=} && $rule == path-include=* ]] && return 1
  done < <(cat /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep '^path-include=')
  while read -r rule; do
    [[ $1 == ${rule#path-exclude=} ]] && return 0
  done < <(cat /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | grep '^path-exclude=')
  return 1
}
installed_or_skipped() {  # PATH
  if dpkg_excludes "$1"; then
    echo "note: this machine's dpkg leaves out $1; checked in the package instead"
    grep -q " \.$1\$" <<<"$listing"
  else
    test -f "$1"
  fi
}

# --- the Debian package -------------------------------------------------------

as_root dpkg -i "$deb" >dpkg.log 2>&1
check "dpkg installs the package" test $? -eq 0 || cat dpkg.log
check "kelvo-pack is on the PATH" test "$(command -v kelvo-pack)" = /usr/bin/kelvo-pack
check "--version gives the package's version" test "$(kelvo-pack --version)" = "kelvo-pack $version"
kelvo-pack wrap setup.exe GlintframeSetup.exe 2>err.txt
check "wrap without a stub argument succeeds" test $? -eq 0 || cat err.txt
kelvo-pack verify GlintframeSetup.exe >verify.txt 2>&1
check "verify accepts the result" test $? -eq 0 || cat verify.txt
check "verify lists the installer" \
  grep -qx "$(printf 'GlintframeInst.exe\t%s\t[0-9]*' "$(stat -c %s setup.exe)")" verify.txt
kelvo-pack wrap --stub /usr/share/kelvo/GlintframeSetup-nopayload.exe setup.exe explicit.exe
check "the stub it found is the package's" cmp -s explicit.exe GlintframeSetup.exe
page=/usr/share/man/man1/kelvo-pack.1.gz
if dpkg_excludes $page; then
  check "the package holds the manual page" installed_or_skipped $page
else
  check "man finds the manual page" test "$(man -w kelvo-pack)" = $page
  check "the page describes wrap" sh -c 'MANPAGER=cat MANWIDTH=80 man kelvo-pack 2>/dev/null |
    grep -q "kelvo-pack wrap setup.exe GlintframeSetup.exe"'
fi
for doc in README.md copyright changelog.gz; do
  check "/usr/share/doc/kelvo-pack/$doc is installed" installed_or_skipped /usr/share/doc/kelvo-pack/$doc
done
as_root dpkg --purge kelvo-pack >/dev/null 2>&1
check "purge succeeds" test $? -eq 0
check "purge leaves nothing" sh -c '! test -e /usr/bin/kelvo-pack && ! test -e /usr/share/kelvo && ! test -e /usr/share/doc/kelvo-pack'

# --- the Windows archive --------------------------------------------------------

mkdir unpacked
(cd unpacked && unzip -q "$zip")
check "the archive holds the tool, the stub and the README" \
  test "$(ls unpacked | tr '\n' ' ')" = "GlintframeSetup-nopayload.exe README.md kelvo-pack.exe "
echo "Windows tool under Wine (32-bit: may take a minute or two here)"
source "$root/scripts/wine-session"
wine_session_start  # the prefix exists and a server runs: only the tool's start is timed
(cd unpacked && "$root/scripts/wine-run" kelvo-pack.exe wrap ../setup.exe ../from-zip.exe) \
  >wine.log 2>&1
check "kelvo-pack.exe wrap without a stub argument succeeds" test $? -eq 0 || cat wine.log
check "it writes the Linux tool's bytes" cmp -s from-zip.exe GlintframeSetup.exe

echo "$passed passed, $failed failed"
test "$failed" -eq 0
