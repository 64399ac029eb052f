#!/usr/bin/env bash
# Builds the Debian package from the build directory and checks what it
# holds: the programs and their compressed manual pages with their
# permissions, the licence, the compiled message catalogues, the dependency on
# the terminal library, and programs that run (tromlex in each language).
set -euo pipefail
build=$1
if ! command -v dpkg-deb >/dev/null || ! command -v cpack >/dev/null; then
  echo "skipped: dpkg-deb or cpack is missing"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log") || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/tromlex_*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
fail() { echo "FAIL: $*"; exit 1; }
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/tromlex$' <<<"$listing" || fail "no executable /usr/bin/tromlex"
grep -Eq '^-rw-r--r-- root/root .* \./usr/share/man/man1/tromlex\.1\.gz$' <<<"$listing" ||
  fail "no compressed manual page"
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/tromlex-break$' <<<"$listing" ||
  fail "no executable /usr/bin/tromlex-break"
grep -Eq '^-rw-r--r-- root/root .* \./usr/share/man/man1/tromlex-break\.1\.gz$' <<<"$listing" ||
  fail "no compressed manual page of tromlex-break"
grep -Eq '^-rw-r--r-- root/root .* \./usr/share/doc/tromlex/copyright$' <<<"$listing" ||
  fail "no copyright file"
for language in de en; do
  grep -Eq "^-rw-r--r-- root/root .* \./usr/share/locale/$language/LC_MESSAGES/tromlex\.mo\$" <<<"$listing" ||
    fail "no compiled catalogue for $language"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libncursesw6' <<<"$depends" || fail "no dependency on the ncurses runtime: $depends"
dpkg-deb -x "$deb" "$out/root"
gzip -t "$out/root/usr/share/man/man1/tromlex.1.gz" || fail "the manual page is no gzip file"
grep -q 'MIT licence' "$out/root/usr/share/doc/tromlex/copyright" || fail "the copyright file names no licence"
version=$(LANGUAGE=de "$out/root/usr/bin/tromlex" --version)
grep -q '^Tromlex .* Rotor-Chiffriermaschine' <<<"$version" || fail "the packaged program does not run: $version"
version=$(LANGUAGE=en "$out/root/usr/bin/tromlex" --version)
grep -q '^Tromlex .* Rotor cipher machine' <<<"$version" || fail "the packaged program speaks no English: $version"
msgunfmt -o "$out/en.po" "$out/root/usr/share/locale/en/LC_MESSAGES/tromlex.mo"
grep -q 'msgstr "Unknown language' "$out/en.po" || fail "the English catalogue does not hold the English texts"
"$out/root/usr/bin/tromlex-break" --version | grep -q '^tromlex-break ' ||
  fail "the packaged tromlex-break does not run"
echo "ok: $deb"
