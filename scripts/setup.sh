#!/usr/bin/env bash
# Installs the build's Debian packages, fetches JUCE 8.0.6 into .cache/ and applies
# patches/juce/*.patch to it (to a copy in .cache/JUCE-given when TORVO_JUCE_DIR names a tree).
# Idempotent: a second run only checks; a changed patch set unpacks and patches afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
juce_dir="$cache/JUCE-8.0.6"
mkdir -p "$cache"

pkgs=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libasound2-dev
      libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
      libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
      zlib1g-dev libpng-dev libjpeg-dev xvfb jalv jackd2 lilv-utils ardour ccache cppcheck clang-tidy clang-format
      dpkg-dev xz-utils locales liblilv-dev lv2-dev x42-plugins lintian sordi help2man qtractor a2jmidid
      xdotool imagemagick)
# The window manager the DAW's window test runs under, and what reads its windows back (tests/ardour_gui_test.sh).
pkgs+=(openbox x11-utils)
# The emulated machine with the ALSA sequencer (scripts/guest.sh) and the clients tests talk to.
pkgs+=(qemu-system-x86 busybox-static alsa-utils)
# The English word lists scripts/docs_lint.sh tells the glossary's words from.
pkgs+=(wamerican wbritish)
missing=()
# The LV2 comparison's second peer (bench/lv2_compare.cpp).
pkgs+=(qmidiarp)
# Coverage-guided fuzzing (scripts/fuzz.sh): clang with libFuzzer and its sanitizer runtimes.
pkgs+=(clang libclang-rt-14-dev)
# The newer hosts' Debian roots (scripts/roots.sh).
pkgs+=(debootstrap)
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "setup: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup: run this script as root, or install sudo, or install them yourself with apt-get" >&2
      exit 1
    }
    sudo="sudo"
  fi
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The emulated machine's kernel; the setup test's scratch copy of the scripts has no guest.
if [ -f "$root/scripts/guest.sh" ] && ! bash "$root/scripts/guest.sh" --prepare; then
  echo "setup: no emulated machine could be prepared; the tests that need the ALSA sequencer will skip" >&2
fi

# Debian 13's and unstable's hosts in roots of their own (2.2 GB; TORVO_ROOTS=0 leaves them out);
# the tests that need one skip without it.
if [ "${TORVO_ROOTS:-1}" != 0 ] && [ -f "$root/scripts/roots.sh" ] && ! bash "$root/scripts/roots.sh" make; then
  echo "setup: the newer hosts' Debian roots could not all be made; the tests in them will skip" >&2
fi

. "$root/scripts/juce_lib.sh"
patches="$root/patches/juce"
stamp=$(patchStampel "$patches")

# A tree of one's own is patched in a copy, so the original stays as it was.
if [ -n "${TORVO_JUCE_DIR:-}" ]; then
  [ -f "$TORVO_JUCE_DIR/CMakeLists.txt" ] || { echo "setup: no JUCE tree at TORVO_JUCE_DIR=$TORVO_JUCE_DIR" >&2; exit 1; }
  copy="$cache/JUCE-given"
  want=$(printf 'copy of %s\n%s' "$(cd "$TORVO_JUCE_DIR" && pwd)" "$stamp")
  [ "$(cat "$copy/.torvo-origin" 2>/dev/null)" = "$want" ] && exit 0
  echo "setup: patching a copy of TORVO_JUCE_DIR=$TORVO_JUCE_DIR in $copy"
  rm -rf "$copy" "$copy.new"
  cp -a "$TORVO_JUCE_DIR/." "$copy.new"
  rm -f "$copy.new/.torvo-patches"
  tillampaPatchar "$patches" "$copy.new" || { rm -rf "$copy.new"; exit 1; }
  printf '%s' "$want" >"$copy.new/.torvo-origin"
  mv "$copy.new" "$copy"
  exit 0
fi
if [ -f "$juce_dir/CMakeLists.txt" ] && [ "$(cat "$juce_dir/.torvo-patches" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

apt_dir="$cache/apt"
upstream=8.0.6+ds
tarball=$(ls "$apt_dir/src/juce_$upstream.orig.tar."* 2>/dev/null | head -n1 || true)
if [ -z "$tarball" ]; then
  # JUCE 8 is only in trixie. Fetch its signed source package through a private
  # apt configuration so the machine's own sources stay untouched.
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/src"
  # The Debian archive is the source whose suite is this release's codename, in either
  # the deb822 (.sources) or the one-line format, with or without [options].
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  uri=$(
    { for f in /etc/apt/sources.list.d/*.sources; do if [ -f "$f" ]; then cat "$f"; echo; fi; done; } |
      awk -v want="$codename" '
        function flush() { if (isdeb && hit && u != "" && found == "") found = u; isdeb = hit = 0; u = "" }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]*#/ { next }
        tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1 }
        tolower($1) == "uris:" { u = $2 }
        tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == want) hit = 1 }
        tolower($1) == "enabled:" && tolower($2) == "no" { isdeb = 0 }
        END { flush(); print found }' || true
  )
  if [ -z "$uri" ]; then
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -E 's/\[[^]]*\]//' |
      awk -v want="$codename" '$1 == "deb" && $3 == want { print $2; exit }' || true)
  fi
  [ -n "$uri" ] || { echo "setup: no Debian archive URI found in the apt sources" >&2; exit 1; }
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $uri trixie main" > "$apt_dir/sources.list"
  aptopts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
           -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${aptopts[@]}" update -qq
  # Whatever Debian revision the archive holds now: the upstream tarball is the same.
  version=$(apt-cache "${aptopts[@]}" showsrc juce | awk '$1 == "Version:" { print $2 }' | valjRevision "$upstream") ||
    { echo "setup: the archive offers no source package of JUCE $upstream" >&2; exit 1; }
  echo "setup: fetching JUCE source $version from trixie"
  (cd "$apt_dir/src" && apt-get "${aptopts[@]}" source --download-only -qq "juce=$version")
  tarball=$(ls "$apt_dir/src/juce_$upstream.orig.tar."* | head -n1)
fi
provaSumma "$tarball" "$root/scripts/juce.sha256" || exit 1
tmp="$cache/juce-unpack"
rm -rf "$tmp" && mkdir -p "$tmp"
tar -xf "$tarball" -C "$tmp"
top=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
tillampaPatchar "$patches" "$top" || { rm -rf "$tmp"; exit 1; }
rm -rf "$juce_dir"
mv "$top" "$juce_dir"
rm -rf "$tmp"
echo "setup: JUCE ready in $juce_dir"
