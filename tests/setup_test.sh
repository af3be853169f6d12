#!/usr/bin/env bash
# Drives scripts/setup.sh's framework step with made-up inputs, offline: a small stand-in
# for the upstream tarball in a scratch copy of the scripts, its checksum, and patches.
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "setup test: $*" >&2; exit 1; }
. "$src/scripts/juce_lib.sh"

# The newest revision of the one upstream release, whatever else is offered.
while IFS='|' read -r offered want; do
  got=$(tr ' ' '\n' <<<"$offered" | valjRevision 8.0.6+ds || echo none)
  [ "$got" = "$want" ] || fail "from '$offered' chose $got, not $want"
done <<'CASES'
8.0.6+ds-2|8.0.6+ds-2
8.0.6+ds-2 8.0.6+ds-3|8.0.6+ds-3
8.0.6+ds-10 8.0.6+ds-9 8.0.6+ds-3|8.0.6+ds-10
8.0.6+ds-3 8.0.6+ds-3+b1 8.0.6+ds-2~bpo12+1|8.0.6+ds-3+b1
8.0.7+ds-1 8.0.6+ds-2 8.0.6+ds2-1 7.0.12+ds-1|8.0.6+ds-2
8.0.7+ds-1 8.0.5+ds-1|none
|none
CASES

# A scratch repository holding the real scripts and a stand-in tarball.
root="$work/repo"
mkdir -p "$root/scripts" "$root/patches/juce" "$root/.cache/apt/src" "$work/t/JUCE"
cp "$src/scripts/setup.sh" "$src/scripts/juce_lib.sh" "$root/scripts/"
printf 'project(JUCE)\n' >"$work/t/JUCE/CMakeLists.txt"
seq 1 30 | sed 's/^/line /' >"$work/t/JUCE/client.cpp"
tarball="$root/.cache/apt/src/juce_8.0.6+ds.orig.tar.xz"
tar -cJf "$tarball" -C "$work/t" JUCE
(cd "$root/.cache/apt/src" && sha256sum juce_8.0.6+ds.orig.tar.xz) >"$root/scripts/juce.sha256"
tree="$root/.cache/JUCE-8.0.6"
# Patches against the pristine file, each touching its own line.
mkpatch() { # name, line, new text
  sed "$2s/.*/$3/" "$work/t/JUCE/client.cpp" >"$work/new"
  diff -u --label a/client.cpp --label b/client.cpp "$work/t/JUCE/client.cpp" "$work/new" >"$root/patches/juce/$1" || true
}
setup() { TORVO_JUCE_DIR="${given:-}" bash "$root/scripts/setup.sh" >"$work/out" 2>&1; }

setup || fail "setup without patches failed: $(cat "$work/out")"
cmp -s "$tree/client.cpp" "$work/t/JUCE/client.cpp" || fail "an unpatched tree differs from the tarball"

mkpatch 40-late.patch 26 LATE
mkpatch 10-early.patch 3 EARLY
mkpatch 25-middle.patch 14 MIDDLE
setup || fail "setup with three patches failed: $(cat "$work/out")"
[ "$(sed -n '3p;14p;26p' "$tree/client.cpp" | tr '\n' ' ')" = "EARLY MIDDLE LATE " ] || fail "not every patch applied"
[ "$(cut -d' ' -f3 "$tree/.torvo-patches" | tr '\n' ' ')" = "10-early.patch 25-middle.patch 40-late.patch " ] ||
  fail "the stamp does not list the patches in order: $(cat "$tree/.torvo-patches")"

# An unchanged patch set leaves the tree alone; a changed one unpacks afresh.
touch "$tree/marker"
setup || fail "a second setup failed"
[ -f "$tree/marker" ] || fail "an unchanged patch set unpacked the tree again"
rm "$root/patches/juce/25-middle.patch"
setup || fail "setup after a patch was removed failed"
[ ! -f "$tree/marker" ] || fail "a changed patch set kept the old tree"
[ "$(sed -n 14p "$tree/client.cpp")" = "line 14" ] || fail "a removed patch is still in the tree"

# A patch that does not apply stops setup with its name; no tree claims to carry it.
mkpatch 30-clash.patch 3 CLASH
setup && fail "a clashing patch was accepted"
grep -q "30-clash.patch does not apply" "$work/out" || fail "the clash is not named: $(cat "$work/out")"
! grep -qs 30-clash "$tree/.torvo-patches" || fail "a half-patched tree was stamped"
[ ! -e "$root/.cache/juce-unpack" ] || fail "the half-patched tree was left behind"
rm "$root/patches/juce/30-clash.patch"

# A tree of one's own is patched in a copy, and the original stays as it was.
given="$work/t/JUCE"
setup || fail "setup with TORVO_JUCE_DIR failed: $(cat "$work/out")"
[ "$(sed -n 3p "$root/.cache/JUCE-given/client.cpp")" = EARLY ] || fail "the copy is not patched"
[ "$(sed -n 3p "$given/client.cpp")" = "line 3" ] || fail "the given tree was changed"
given=""

# A tampered tarball stops setup, naming both checksums.
rm -rf "$tree"
expected=$(cut -d' ' -f1 "$root/scripts/juce.sha256")
printf 'x' >>"$tarball"
found=$(sha256sum "$tarball" | cut -d' ' -f1)
setup && fail "a tampered tarball was accepted"
grep -q "expected $expected, found $found" "$work/out" || fail "the message lacks the checksums: $(cat "$work/out")"
[ ! -e "$tree" ] || fail "a tampered tarball was unpacked"
echo "setup test: revision choice, checksum, patch order, stamp, re-unpack, clash and copy all behave"
