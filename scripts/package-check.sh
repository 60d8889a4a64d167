#!/usr/bin/env bash
# Installs the package built by scripts/package.sh into a clean Debian 12 root and uses it there:
# apt pulls every dependency; `quillmoth --version`; `quillmoth run -- true` against a logind
# mock; under Xvfb with trayer as the tray, `quillmoth start` starts the tray program through the
# session bus, a second launch opens its panel, and a lock opens with the account's password
# through /etc/pam.d/quillmoth; `apt purge` then leaves no file behind.
#
#   scripts/package-check.sh [dist/quillmoth_<version>_<arch>.deb]
#
# The root (test tools only, no Qt) is cached beside the lab's under $QUILLMOTH_LAB_CACHE, keyed
# by its package list, with the downloaded packages; each run works on an overlay of it, in
# private mount and PID namespaces, so the cached root stays clean and nothing outlives the run.
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
suite=bookworm
# shellcheck source=scripts/lib/debian-root.sh
. scripts/lib/debian-root.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: needs root (mmdebstrap, chroot and mounts)" >&2
  exit 1
fi
deb=${1:-$(ls dist/quillmoth_*.deb 2>/dev/null | head -n1)}
[ -f "$deb" ] || { echo "package-check.sh: no package; run scripts/package.sh first" >&2; exit 1; }
deb=$(realpath "$deb")

# The test peers only: the package must bring everything the program needs itself.
packages=(dbus python3-dbusmock xvfb xauth trayer xdotool x11-utils passwd procps)
root=$(debian_root_path "$suite" pkgroot12 "${packages[@]}")
debian_root_make "$suite" "$root" "${packages[@]}"
mkdir -p "$cache/apt-archives-$suite/partial"

work=$(mktemp -d "$cache/pkgcheck.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upper" "$work/work" "$work/root"
start=$SECONDS
unshare --mount --propagation private --pid --fork -- bash -euc '
  root=$1 work=$2 repo=$3 archives=$4 deb=$5
  m=$work/root
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/work" "$m"
  mount -t proc proc "$m/proc"
  for d in sys dev dev/pts; do mount --rbind "/$d" "$m/$d"; done
  mount -t tmpfs -o mode=1777 tmpfs "$m/tmp"
  mkdir -p "$m/src" "$m/pkg"
  mount --bind -o ro "$repo" "$m/src"
  mount --bind -o ro "$(dirname "$deb")" "$m/pkg"
  mount --bind "$archives" "$m/var/cache/apt/archives"
  if [ -f /etc/resolv.conf ]; then touch "$m/etc/resolv.conf"; mount --bind /etc/resolv.conf "$m/etc/resolv.conf"; fi
  exec chroot "$m" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    bash /src/scripts/lib/package-check-root.sh "/pkg/$(basename "$deb")"
' bash "$root" "$work" "$repo" "$cache/apt-archives-$suite" "$deb"
echo "package-check: done in $((SECONDS - start)) s"
