#!/usr/bin/env bash
# Installs the build's Debian packages and fetches JUCE 8.0.6 into .cache/.
# Idempotent: a second run only checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
juce_dir="$cache/JUCE-8.0.6"
mkdir -p "$cache"

pkgs=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libasound2-dev
      libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
      libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
      zlib1g-dev libpng-dev libjpeg-dev xvfb x11-apps imagemagick jalv jackd2 lilv-utils ardour ccache cppcheck
      dpkg-dev xz-utils locales)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -n "${TORVO_JUCE_DIR:-}" ]; then
  echo "setup: using JUCE from TORVO_JUCE_DIR=$TORVO_JUCE_DIR"
  exit 0
fi
if [ -f "$juce_dir/CMakeLists.txt" ]; then
  exit 0
fi

# JUCE 8 is only in trixie. Fetch its signed source package through a private
# apt configuration so the machine's own sources stay untouched.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/src"
uri=$(grep -h -E '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v -- '-security' | head -n1 || true)
if [ -z "$uri" ]; then
  uri=$(grep -h -E '^\s*deb\s' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -v -- '-security' | head -n1 || true)
fi
[ -n "$uri" ] || { echo "setup: no Debian archive URI found in the apt sources" >&2; exit 1; }
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $uri trixie main" > "$apt_dir/sources.list"
aptopts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
         -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "setup: fetching JUCE 8.0.6 source from trixie"
apt-get "${aptopts[@]}" update -qq
(cd "$apt_dir/src" && apt-get "${aptopts[@]}" source --download-only -qq juce=8.0.6+ds-2)
tarball=$(ls "$apt_dir/src"/juce_8.0.6*.orig.tar.* | head -n1)
tmp="$cache/juce-unpack"
rm -rf "$tmp" && mkdir -p "$tmp"
tar -xf "$tarball" -C "$tmp"
top=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
rm -rf "$juce_dir"
mv "$top" "$juce_dir"
rm -rf "$tmp"
echo "setup: JUCE ready in $juce_dir"
