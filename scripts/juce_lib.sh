# Sourced by setup.sh, and by tests/setup_test.sh with made-up inputs: the choice of the
# framework's Debian revision, the check of its upstream tarball, and its patching.

# Reads Debian versions, one a line, and prints the newest revision of the upstream
# release $1 (an exact upstream version, such as 8.0.6+ds); fails when there is none.
valjRevision() {
  local upstream=$1 best="" v
  while read -r v; do
    case "$v" in "$upstream"-*) ;; *) continue ;; esac
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || return 1
  printf '%s\n' "$best"
}

# Checks tarball $1 against the checksum list $2 (sha256sum's format, matched by file name).
provaSumma() {
  local tarball=$1 list=$2 name expected found
  name=$(basename "$tarball")
  expected=$(awk -v n="$name" '$2 == n || $2 == "*" n { print $1; exit }' "$list")
  if [ -z "$expected" ]; then
    echo "setup: $list holds no checksum for $name" >&2
    return 1
  fi
  found=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ "$found" != "$expected" ]; then
    echo "setup: $name does not match its recorded SHA-256: expected $expected, found $found" >&2
    return 1
  fi
}

# The stamp a tree patched from the patch folder $1 carries: each patch's checksum and name,
# in the order they are applied.
patchStampel() {
  local dir=$1 p
  for p in "$dir"/*.patch; do
    [ -f "$p" ] || continue
    printf '%s  %s\n' "$(sha256sum "$p" | cut -d' ' -f1)" "$(basename "$p")"
  done
}

# Applies every patch of folder $1 to tree $2 in name order, strictly (no fuzz, no patch
# already there, no leftovers), then stamps the tree. A patch that does not apply cleanly
# stops with its name; the tree is then half-patched and must be thrown away.
tillampaPatchar() {
  local dir=$1 tree=$2 p log
  for p in "$dir"/*.patch; do
    [ -f "$p" ] || continue
    if ! log=$(patch -d "$tree" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -r - <"$p" 2>&1); then
      printf '%s\n' "$log" >&2
      echo "setup: $(basename "$p") does not apply cleanly to the JUCE tree" >&2
      return 1
    fi
  done
  patchStampel "$dir" >"$tree/.torvo-patches"
}
