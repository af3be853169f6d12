#!/usr/bin/env bash
# Newer hosts beside the machine's own: a Debian 13 (trixie) and a Debian unstable (sid)
# root under .cache/roots/, made once from Debian's archive and reused.
#   roots.sh make [NAME...]        make the roots not made yet (all by default)
#   roots.sh why NAME              exit 0 when NAME is ready, else say why not and exit 1
#   roots.sh run NAME DIR... -- CMD  run CMD as root inside NAME, each DIR bound at its own path
# Everything runs in a mount and process namespace of its own: the root's /proc, /dev and its
# own tmpfs /dev/shm (its JACK server never meets the machine's) are taken down when the command
# ends, and vanish with the namespace however it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
roots="${TORVO_ROOTS_DIR:-$here/.cache/roots}"
names=(trixie sid)
pkgs=(ardour qtractor jalv jackd2 jack-example-tools a2jmidid xvfb xauth xdotool libxcb-cursor0 procps
  openbox x11-utils imagemagick)

# The machine's own Debian mirror, as its apt sources name it.
mirror() {
  local u
  u=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk 'tolower($1) == "uris:" {print $2; exit}')
  [ -n "$u" ] || u=$(sed -E 's/\[[^]]*\]//' /etc/apt/sources.list 2>/dev/null | awk '$1 == "deb" {print $2; exit}')
  echo "${TORVO_DEBIAN_MIRROR:-${u:-http://deb.debian.org/debian}}"
}
want() { printf '%s\n' "$1" "${pkgs[@]}"; }

# inside ROOT CMD...: CMD in ROOT with the mounts a host needs, in this namespace only.
inside() {
  local r=$1; shift
  mountpoint -q "$r/proc" || mounts "$r"
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
mounts() {
  local r=$1
  mount -t proc proc "$r/proc"
  mount --rbind /dev "$r/dev"
  mount --make-rslave "$r/dev"
  mount -t tmpfs -o mode=1777,size=512m shm "$r/dev/shm"
  mkdir -p "$r/dev/pts" && mount -t devpts -o newinstance,ptmxmode=0666 devpts "$r/dev/pts" 2>/dev/null || true
  cp -L /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
}

make_one() {
  local n=$1 r="$roots/$1" new="$roots/$1.new"
  [ "$(cat "$r/.torvo-root" 2>/dev/null)" = "$(want "$n")" ] && return 0
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >"$roots/$n.why"; return 1; }
  echo "roots: making the $n root in $r (a while)"
  rm -rf "$new" && mkdir -p "$new"
  local log="$roots/$n.log"
  # Unstable's Release file is past its Valid-Until by some machines' clocks.
  export -f inside mounts
  if ! unshare -m --propagation private bash -c '
      set -e
      n=$1 r=$2 m=$3; shift 3
      debootstrap --variant=minbase "$n" "$r" "$m"
      printf "Acquire::Check-Valid-Until \"false\";\nAPT::Install-Recommends \"false\";\n" >"$r/etc/apt/apt.conf.d/90torvo"
      printf "#!/bin/sh\nexit 101\n" >"$r/usr/sbin/policy-rc.d"; chmod +x "$r/usr/sbin/policy-rc.d"
      inside "$r" apt-get update
      inside "$r" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$@"
      inside "$r" apt-get clean
    ' _ "$n" "$new" "$(mirror)" "${pkgs[@]}" >"$log" 2>&1; then
    echo "making the $n root failed: $(tail -n1 "$log") (all of it in $log)" >"$roots/$n.why"
    rm -rf "$new"
    return 1
  fi
  rm -rf "$r" && want "$n" >"$new/.torvo-root" && mv "$new" "$r" && rm -f "$roots/$n.why"
  echo "roots: $n ready ($(du -sh "$r" | cut -f1))"
}

case "${1:-make}" in
  make)
    shift || true
    mkdir -p "$roots"
    [ "$(id -u)" -eq 0 ] || { echo "roots: making a root needs root" >&2; exit 1; }
    status=0
    for n in "${@:-${names[@]}}"; do make_one "$n" || { echo "roots: $(cat "$roots/$n.why")" >&2; status=1; }; done
    exit $status ;;
  why)
    n=${2:?name}
    [ "$(cat "$roots/$n/.torvo-root" 2>/dev/null)" = "$(want "$n")" ] && exit 0
    if [ -f "$roots/$n.why" ]; then cat "$roots/$n.why"
    elif [ -d "$roots/$n.new" ]; then echo "the $n root is still being made (scripts/roots.sh make)"
    else echo "no $n root in $roots (scripts/setup.sh makes it)"; fi
    exit 1 ;;
  run)
    n=${2:?name}; shift 2
    r="$roots/$n"
    dirs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do dirs+=("$(cd "$1" && pwd)"); shift; done
    shift
    export -f inside mounts
    # Namespaces of its own: mounts, processes (whatever the command leaves running ends with
    # it, and so its mounts go) and network (no display or server of this machine's is
    # reachable, not even by the abstract sockets a plug-in's X client tries unasked).
    unshare --mount --propagation private --pid --fork --net bash -c '
      set -e
      r=$1; shift
      # First whatever the command left running (a process namespace'"'"'s first process may
      # signal all the others at once), so that nothing holds a mount.
      down() {
        [ "$$" -eq 1 ] && kill -KILL -1 2>/dev/null
        for _ in $(seq 50); do umount -R "$r/dev" "$r/proc" 2>/dev/null; mountpoint -q "$r/proc" || break; sleep 0.1; done
        for ((i = ${#bound[@]} - 1; i >= 0; i--)); do umount "$r${bound[i]}" 2>/dev/null || umount -l "$r${bound[i]}"; done
      }
      trap down EXIT
      ip link set lo up 2>/dev/null || true
      bound=()
      while [ "$1" != -- ]; do mkdir -p "$r$1"; mount --bind "$1" "$r$1"; bound+=("$1"); shift; done
      shift
      set +e
      inside "$r" "$@"' _ "$r" "${dirs[@]}" -- "$@" &
    un=$!
    # The namespace's first process takes no signal from inside it that it has no handler for:
    # stopped from outside, it is killed from here, and with it everything in the namespace.
    stop() { kill -KILL "$(cat "/proc/$un/task/$un/children" 2>/dev/null)" 2>/dev/null; }
    trap 'stop; exit 143' TERM INT HUP
    wait "$un" ;;
  *) echo "usage: roots.sh make [NAME...] | why NAME | run NAME DIR... -- CMD..." >&2; exit 2 ;;
esac
