#!/usr/bin/env bash
# Builds torvo_<version>_amd64.deb from a release build: the LV2 and VST3 bundles in the
# system plug-in folders, the standalone and torvo-render in /usr/bin. Prints its path.
#   scripts/package.sh [--no-build] [--fast] [OUT_DIR]
# --no-build packages what build/ (or $TORVO_BUILD_DIR) already holds; --fast compresses
# lightly (a package twice the size in a tenth of the time, for the tests); OUT_DIR defaults
# to that build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
build_first=1
level=6
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build_first=0 ;;
    --fast) level=2 ;;
    -*) echo "package: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
if [ "$build_first" -eq 1 ]; then
  TORVO_BUILD_TYPE=Release TORVO_SANITIZE="" bash "$root/scripts/build.sh" \
    Torvo_Standalone Torvo_VST3 Torvo_LV2 torvo-render >&2
fi
build=$(cd "$build" && pwd)
out=$(mkdir -p "${1:-$build}" && cd "${1:-$build}" && pwd)
art=$(cat "$build/torvo-artefacts")
for f in "$art/Standalone/TORVO" "$art/VST3/TORVO.vst3" "$art/LV2/TORVO.lv2" "$build/tools/torvo-render"; do
  [ -e "$f" ] || { echo "package: $f is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
# Dates inside the package (man page, changelog, file times) are the last commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps and dpkg-gencontrol work on a source tree: debian/ with the package's root
# in debian/torvo.
mkdir -p "$work/debian"
cp "$root/packaging/control" "$work/debian/control"
pkg="$work/debian/torvo"
doc="$pkg/usr/share/doc/torvo"
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/lv2" "$pkg/usr/lib/vst3" "$doc" "$pkg/usr/share/man/man1" \
  "$pkg/usr/share/applications" "$pkg/usr/share/icons/hicolor/scalable/apps"
cp -r "$art/LV2/TORVO.lv2" "$pkg/usr/lib/lv2/"
cp -r "$art/VST3/TORVO.vst3" "$pkg/usr/lib/vst3/"
install -m 755 "$art/Standalone/TORVO" "$pkg/usr/bin/torvo"
install -m 755 "$build/tools/torvo-render" "$pkg/usr/bin/torvo-render"
# Plug-ins are opened, not run: no execute bit, as for any shared object.
find "$pkg/usr/lib" -name '*.so' -exec chmod 644 {} +
binaries=("$pkg/usr/bin/torvo" "$pkg/usr/bin/torvo-render"
          "$pkg/usr/lib/lv2/TORVO.lv2/libTORVO.so" "$pkg/usr/lib/vst3/TORVO.vst3/Contents/x86_64-linux/TORVO.so")
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"

install -m 644 "$root/packaging/torvo.desktop" "$pkg/usr/share/applications/torvo.desktop"
install -m 644 "$root/packaging/torvo.svg" "$pkg/usr/share/icons/hicolor/scalable/apps/torvo.svg"
install -m 644 "$root/packaging/copyright" "$doc/copyright"
help2man --no-info --no-discard-stderr --version-string="$version" \
  -n "render TORVO's MIDI output to a file, without a host" "$pkg/usr/bin/torvo-render" \
  >"$pkg/usr/share/man/man1/torvo-render.1"
sed "s/^\.TH TORVO 1 \"\" \"TORVO\"/.TH TORVO 1 \"$(date -u -d "@$SOURCE_DATE_EPOCH" '+%B %Y')\" \"TORVO $version\"/" \
  "$root/packaging/torvo.1" >"$pkg/usr/share/man/man1/torvo.1"
maintainer=$(sed -n 's/^Maintainer: //p' "$root/packaging/control")
cat >"$work/debian/changelog" <<EOF
torvo ($version) unstable; urgency=medium

  * Release $version.

 -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
cp "$work/debian/changelog" "$doc/changelog"
gzip -9n "$doc/changelog" "$pkg/usr/share/man/man1/"*.1
chmod -R u+rwX,go+rX,go-w "$pkg"

# Depends from the libraries the binaries link; Recommends from those the framework opens
# at run time (X11 for the windows, JACK for the standalone), named in the binaries.
cd "$work"
binaries=("${binaries[@]#"$work/"}")
dpkg-shlibdeps -Tdebian/substvars "${binaries[@]}"
linked=$(for b in "${binaries[@]}"; do readelf -d "$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u)
recommends=$(
  for name in $(strings -a "${binaries[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
    grep -qx "$name" <<<"$linked" && continue
    path=$(ldconfig -p | awk -v n="$name" '$1 == n && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || { echo "package: $name is not installed here, so not recommended" >&2; continue; }
    dpkg -S "$(readlink -f "$path")" | sed 's/:.*//'
  done | sort -u | paste -sd, | sed 's/,/, /g')
echo "torvo:Recommends=$recommends" >>debian/substvars
dpkg-gencontrol -ptorvo -Pdebian/torvo -Tdebian/substvars
(cd "$pkg" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$pkg/DEBIAN/md5sums"
deb="$out/torvo_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz -z"$level" --build "$pkg" "$deb" >&2
echo "$deb"
