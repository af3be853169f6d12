#!/usr/bin/env bash
# The Debian package made from this build: its files and control fields, lintian's verdict,
# and, unpacked into a scratch root, the LV2 found there by lilv through LV2_PATH and run,
# the VST3 loaded by torvo-host, both playing what the unpacked torvo-render plays.
# package_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
failures=0
check() { # name, command...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

deb=$(TORVO_BUILD_DIR="$build" bash "$src/scripts/package.sh" --no-build --fast "$work" 2>"$work/package.log") || {
  echo "FAIL package.sh:"; tail -n5 "$work/package.log"; exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "named torvo_${version}_amd64.deb" test "$(basename "$deb")" = "torvo_${version}_amd64.deb"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/files"
sort >"$work/wanted" <<'EOF'
usr/bin/torvo
usr/bin/torvo-render
usr/lib/lv2/TORVO.lv2/dsp.ttl
usr/lib/lv2/TORVO.lv2/libTORVO.so
usr/lib/lv2/TORVO.lv2/manifest.ttl
usr/lib/lv2/TORVO.lv2/ui.ttl
usr/lib/vst3/TORVO.vst3/Contents/Resources/moduleinfo.json
usr/lib/vst3/TORVO.vst3/Contents/x86_64-linux/TORVO.so
usr/share/applications/torvo.desktop
usr/share/doc/torvo/changelog.gz
usr/share/doc/torvo/copyright
usr/share/icons/hicolor/scalable/apps/torvo.svg
usr/share/man/man1/torvo-render.1.gz
usr/share/man/man1/torvo.1.gz
EOF
check "file list" diff "$work/wanted" "$work/files"
check "all owned by root" test -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package torvo" test "$(field Package)" = torvo
check "Version $version" test "$(field Version)" = "$version"
check "Architecture amd64" test "$(field Architecture)" = amd64
check "Section sound" test "$(field Section)" = sound
check "Maintainer" test "$(field Maintainer)" = "Smedjeborg <torvo@smedjeborg.invalid>"
check "Installed-Size in KiB" test "$(field Installed-Size)" -gt 10000
# Computed, so versioned from the libraries' symbols; the framework's windows load X11 at run time.
for dep in 'libc6 (>= ' 'libasound2 (>= ' 'libfreetype6 (>= ' 'libstdc++6 (>= '; do
  check "Depends: $dep" grep -qF "$dep" <<<"$(field Depends)"
done
check "Recommends libx11-6" grep -qw libx11-6 <<<"$(field Recommends)"

# The slowest check, so it runs while the others do.
lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian" 2>&1 &
lintian_pid=$!

root="$work/root"
dpkg -x "$deb" "$root"
check "unpacked torvo-render --help" bash -c "'$root/usr/bin/torvo-render' --help | head -n1 | grep -q '^usage: torvo-render'"
check "man page torvo-render(1)" bash -c "zcat '$root/usr/share/man/man1/torvo-render.1.gz' | grep -qF 'start\\-ppq'"

export LV2_PATH="$root/usr/lib/lv2"
check "lilv finds the unpacked LV2" bash -c "lv2info urn:smedjeborg:torvo | grep -qF 'Bundle:            file://$root/usr/lib/lv2/TORVO.lv2/'"
"$build/tests/torvo-lv2-lifecycle" --threads 2 --repeats 1 --blocks 50 "$root/usr/lib/lv2/TORVO.lv2" >"$work/lilv.out" 2>&1
check "lilv instantiates and runs it" grep -q ': 0 of 2 played otherwise' "$work/lilv.out"

"$root/usr/bin/torvo-render" --seconds 2 --events "$work/render.csv" 2>/dev/null
for plugin in "$root/usr/lib/vst3/TORVO.vst3" "$root/usr/lib/lv2/TORVO.lv2"; do
  format=${plugin##*.}
  "$build/tools/torvo-host" "$plugin" "$work/$format.csv" --seconds 2 >"$work/$format.out" 2>&1
  check "torvo-host loads the unpacked $format, output as torvo-render's" cmp -s "$work/render.csv" "$work/$format.csv"
done
check "torvo-render played notes" grep -q ',144,' "$work/render.csv"

# lintian fails on errors only; its warnings are shown.
check "lintian: no errors" wait "$lintian_pid"
check "lintian: hardened (bindnow, fortify)" bash -c "! grep -E 'hardening-no-(bindnow|fortify-functions)' '$work/lintian'"
grep '^[EW]:' "$work/lintian"
[ "$failures" -eq 0 ]
