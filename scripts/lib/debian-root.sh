# Debian roots made with mmdebstrap and cached by their package list, for scripts/lab.sh (the
# Debian 13 lab) and scripts/package-check.sh (the package in a clean Debian 12). Sourced.
#
#   debian_root_path SUITE PREFIX PACKAGE…   prints $cache/<PREFIX>-<key of suite and packages>
#   debian_root_make SUITE ROOT PACKAGE…     makes ROOT (with the user "lab", uid 4242) unless it
#                                            exists, and removes older roots with ROOT's prefix
# $cache is the cache folder (QUILLMOTH_LAB_CACHE, default /var/cache/quillmoth-lab).
cache="${QUILLMOTH_LAB_CACHE:-/var/cache/quillmoth-lab}"

debian_root_mirror() {
  # The Debian mirror this machine already uses (deb822 or one-line sources).
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
  [ -n "$uri" ] || uri=$(sed -n 's/^deb[[:space:]]\+\(http[^[:space:]]*debian\)\/\?[[:space:]].*/\1/p' /etc/apt/sources.list 2>/dev/null | head -n1)
  echo "${uri:-http://deb.debian.org/debian}"
}

debian_root_path() {
  local suite=$1 prefix=$2 key
  shift 2
  key=$( (echo "$suite"; printf '%s\n' "$@" | sort -u) | sha256sum | cut -c1-16)
  echo "$cache/$prefix-$key"
}

debian_root_make() {
  local suite=$1 root=$2
  shift 2
  [ -d "$root" ] && return 0
  command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
  mkdir -p "$cache"
  local tmp="$root.partial" include
  rm -rf "$tmp"
  echo "making the Debian $suite root ($# packages) in $root"
  include=$(printf '%s,' "$@")
  # No fsync per unpacked file: a root that breaks halfway is made again anyway.
  mmdebstrap --variant=apt --mode=root --skip=cleanup/apt/lists --dpkgopt=force-unsafe-io --include="${include%,}" \
    "$suite" "$tmp" "deb $(debian_root_mirror) $suite main"
  # An unprivileged user for the compositors and the program (sway will not run as root).
  chroot "$tmp" useradd --create-home --uid 4242 lab
  mv "$tmp" "$root"
  # Older roots of the same kind (another package list) only take space.
  local name prefix
  name=$(basename "$root")
  prefix=${name%-*}
  find "$cache" -maxdepth 1 -name "$prefix-*" ! -name "$name" ! -name '*.partial' -exec rm -rf {} +
}
