#!/usr/bin/env bash
# Runs a command in an emulated machine whose kernel has the ALSA sequencer, for the tests
# that need real ALSA clients where this machine's kernel has none.
#   scripts/guest.sh COMMAND [ARG...]   its output and exit code are the command's
#   scripts/guest.sh --prepare          unpacks the kernel and builds the boot image (setup.sh)
#   scripts/guest.sh --ready            true when the machine can be booted here
# The guest sees this machine's root read-only under a memory overlay (every package, the
# build) and writes nothing back; the command runs as root in the same folder with the same
# environment (less the X display, which is not reachable there), with /dev/snd/seq.
# Emulation (no hardware virtualisation is usable here) runs code 4 to 13 times slower.
# TORVO_GUEST_CPUS and TORVO_GUEST_MEMORY (MiB) size the machine.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/.cache/guest"
modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache
  9pnet 9pnet_virtio 9p overlay)

prepare() {
  set -e
  local pkg version
  # The distribution's kernel, unpacked and never installed: installing it would bring an
  # initramfs generator, udev and a newer systemd onto this machine.
  kernel() { apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'; }
  pkg=$(kernel)
  # Package lists may be missing or old where everything else was installed long ago.
  [ -n "$pkg" ] || { apt-get update -qq && pkg=$(kernel); }
  [ -n "$pkg" ] || { echo "guest: the archive names no kernel for linux-image-amd64" >&2; return 1; }
  version=${pkg#linux-image-}
  if [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ] && [ -f "$dir/vmlinux" ] && [ -f "$dir/initrd" ]; then
    return 0
  fi
  echo "guest: preparing kernel $version in $dir"
  rm -rf "$dir" && mkdir -p "$dir/deb"
  (cd "$dir/deb" && { apt-get download -qq "$pkg" 2>/dev/null || { apt-get update -qq && apt-get download -qq "$pkg" 2>/dev/null; }; })
  dpkg-deb -x "$dir"/deb/*.deb "$dir/kernel"
  rm -rf "$dir/deb"
  depmod -b "$dir/kernel" "$version"
  # The uncompressed image boots through its PVH entry: under emulation that saves the
  # seconds the compressed one spends unpacking itself.
  local image="$dir/kernel/boot/vmlinuz-$version" at
  at=$(LC_ALL=C grep -aobUP '\xfd7zXZ\x00' "$image" | head -n1 | cut -d: -f1)
  [ -n "$at" ] || { echo "guest: $image is not an xz-compressed kernel" >&2; return 1; }
  tail -c +"$((at + 1))" "$image" | xz -dcq >"$dir/vmlinux" 2>/dev/null || true
  [ "$(head -c 4 "$dir/vmlinux" | od -An -c | tr -d ' ')" = '177ELF' ] ||
    { echo "guest: could not unpack $image" >&2; return 1; }
  # A boot image of busybox and the modules that mount the shared root.
  local ir="$dir/initrd.d" m
  mkdir -p "$ir/bin" "$ir/mod"
  cp /bin/busybox "$ir/bin/busybox"
  for m in "${modules[@]}"; do
    find "$dir/kernel/lib/modules/$version" -name "$m.ko" -exec cp {} "$ir/mod/" \;
    [ -f "$ir/mod/$m.ko" ] || { echo "guest: module $m missing in kernel $version" >&2; return 1; }
  done
  printf '%s\n' "${modules[@]}" >"$ir/modules"
  cat >"$ir/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /ro /rw /root
mount -t proc proc /proc
mount -t devtmpfs dev /dev
for m in $(cat /modules); do insmod /mod/$m.ko || echo "guest: insmod $m failed"; done
set -- $(cat /proc/cmdline)
for a; do case $a in torvo.run=*) run=${a#torvo.run=} ;; torvo.mod=*) mod=${a#torvo.mod=} ;; esac; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 root /ro
mount -t tmpfs -o mode=755 tmpfs /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/ro,upperdir=/rw/upper,workdir=/rw/work overlay /root
mount -t proc proc /root/proc
mount -t sysfs sys /root/sys
mount -t devtmpfs dev /root/dev
mkdir -p /root/dev/pts /root/dev/shm
mount -t devpts devpts /root/dev/pts
for d in /root/dev/shm /root/run; do mount -t tmpfs -o mode=1777 tmpfs $d; done
mkdir -p "/root$run" "/root/lib/modules/${mod##*/}"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out "/root$run"
mount --bind "/root$mod" "/root/lib/modules/${mod##*/}"
ip link set lo up
hostname guest
chroot /root /bin/sh "$run/inner"
sync
poweroff -f
EOF
  chmod +x "$ir/init"
  (cd "$ir" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1 >"$dir/initrd")
  rm -rf "$ir"
  echo "$version" >"$dir/version"
}

ready() {
  command -v qemu-system-x86_64 >/dev/null && [ -f "$dir/vmlinux" ] && [ -f "$dir/initrd" ]
}

case "${1:-}" in
  --prepare) prepare; exit $? ;;
  --ready) ready; exit $? ;;
  "") echo "usage: $0 COMMAND [ARG...] | --prepare | --ready" >&2; exit 2 ;;
esac
ready || { echo "guest: not prepared (qemu-system-x86 missing or no kernel in $dir: bash scripts/setup.sh)" >&2; exit 2; }

version=$(cat "$dir/version")
run=$(mktemp -d /tmp/torvo-guest.XXXXXX)
qemu=
finish() {
  [ -n "$qemu" ] && kill "$qemu" 2>/dev/null
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 143' TERM INT
{
  export -p | grep -v -E '^declare -x (DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS)='
  printf 'cd %q || exit 2\n' "$PWD"
  printf '%q ' "$@"
  echo
} >"$run/command"
cat >"$run/inner" <<EOF
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
modprobe -q snd-seq-dummy && modprobe -q snd-hrtimer || echo "guest: no ALSA sequencer modules" >&2
/bin/bash -c '. "$run/command"' >"$run/out" 2>"$run/err" </dev/null
echo \$? >"$run/rc"
EOF
cpus=${TORVO_GUEST_CPUS:-$(($(nproc) < 4 ? $(nproc) : 4))}
qemu-system-x86_64 -nodefaults -no-user-config -nographic -no-reboot \
  -accel tcg,thread=multi -cpu max -smp "$cpus" -m "${TORVO_GUEST_MEMORY:-3072}" \
  -kernel "$dir/vmlinux" -initrd "$dir/initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off torvo.run=$run torvo.mod=$dir/kernel/lib/modules/$version" \
  -serial "file:$run/console" -monitor none \
  -fsdev local,id=root,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=root,mount_tag=root \
  -fsdev local,id=out,path="$run",security_model=none \
  -device virtio-9p-pci,fsdev=out,mount_tag=out \
  </dev/null >"$run/qemu.log" 2>&1 &
qemu=$!
# The command's output as it comes, so that a command stopped from outside has said what it did.
tail -F -q -s 0.1 --pid="$qemu" "$run/out" 2>/dev/null &
tail -F -q -s 0.1 --pid="$qemu" "$run/err" >&2 2>/dev/null &
wait "$qemu"
qemu=
wait
if [ ! -f "$run/rc" ]; then
  echo "guest: the command did not finish; the machine said:" >&2
  tail -n 30 "$run/console" "$run/qemu.log" >&2
  exit 2
fi
exit "$(cat "$run/rc")"
