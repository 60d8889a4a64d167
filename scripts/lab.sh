#!/usr/bin/env bash
# The Debian 13 lab: builds Quillmoth against Qt 6.8 in a Debian 13 root and runs the unit tests
# and the Wayland lock and idle tests there (headless sway and labwc, GNOME Shell).
#
#   scripts/lab.sh            make or reuse the root, build into build-lab/, run the tests
#                             (QUILLMOTH_LAB_SHELLS=1: the real-shell checks too)
#   scripts/lab.sh shell      an interactive shell in the root, the checkout at /src
#   scripts/lab.sh run CMD…   one command in the root, from /src
#
# The root is cached under $QUILLMOTH_LAB_CACHE (default /var/cache/quillmoth-lab), keyed by its
# package list: changing scripts/install-deps.sh makes a new root, and older ones are removed.
# ccache's store lives beside it. Needs root (mmdebstrap, chroot, mounts); the mounts live in a
# private mount namespace, so nothing stays mounted when the script ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
suite=trixie
# shellcheck source=scripts/lib/debian-root.sh
. scripts/lib/debian-root.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "lab.sh: needs root (mmdebstrap, chroot and bind mounts)" >&2
  exit 1
fi

# The root's packages: everything the project needs on Debian 13, plus the lab's own tools.
mapfile -t packages < <(QUILLMOTH_DEBIAN=13 scripts/install-deps.sh --list)
packages+=(ccache passwd procps)
# The real desktop shells of Debian 13, for the shell checks: GNOME Shell 48 with the
# AppIndicator extension, gnome-session and its portals; KWin and Plasma 6.3 with their tray
# watcher, shortcut service, power manager, screen locker and portal.
packages+=(
  gnome-shell gnome-shell-extension-appindicator xdg-desktop-portal xdg-desktop-portal-gnome gnome-session
  kwin-wayland plasma-workspace plasma-desktop kglobalacceld powerdevil libkscreenlocker6 xdg-desktop-portal-kde
)
root=$(debian_root_path "$suite" root "${packages[@]}")

debian_root_make "$suite" "$root" "${packages[@]}"
mkdir -p "$cache/ccache" build-lab
chown 4242:4242 "$cache/ccache" build-lab

# Runs "$@" in the root as the lab user, inside private mount and network namespaces (labwc
# binds X11 sockets in the abstract namespace, which belongs to the network namespace: they stay
# away from other X servers on this machine).
# `shell` keeps the network (for apt-get in the root).
net=(--net)
in_root() {
  unshare --mount --propagation private "${net[@]}" -- bash -euc '
    root=$1 repo=$2 cache=$3; shift 3
    for d in proc sys dev dev/pts; do mount --rbind "/$d" "$root/$d"; done
    mkdir -p "$root/src" "$root/ccache"
    mount --bind "$repo" "$root/src"
    mount --bind "$cache/ccache" "$root/ccache"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    # /run as on a booted system with logind: GNOME Shell offers its lock only where
    # /run/systemd/seats exists.
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mkdir -p "$root/run/systemd/seats" && mkdir -m 1777 "$root/run/lock"
    exec chroot --userspec=4242:4242 "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin \
      HOME=/home/lab USER=lab LANG=C.UTF-8 TERM="${TERM:-dumb}" \
      CCACHE_DIR=/ccache CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=1 \
      bash -c "cd /src && exec \"\$@\"" bash "$@"
  ' bash "$root" "$repo" "$cache" "$@"
}

case "${1:-}" in
  shell) net=(); in_root bash -i; exit ;;
  run) shift; in_root "$@"; exit ;;
  "") ;;
  *) echo "usage: scripts/lab.sh [shell | run CMD…]" >&2; exit 2 ;;
esac

start=$SECONDS
# What runs here: the program, its helpers, the unit tests and the Wayland tests (the
# integration tests and benchmarks are the Debian 12 suite's; tst_waylandidle, labelled
# "wayland", runs here too, against sway 1.10 and labwc).
in_root bash -euc '
  tests=$(cd tests && ls unit/tst_*.cpp wayland/tst_*.cpp | sed "s|.*/||; s/\.cpp$//")
  TARGETS="quillmoth quillmoth-pam-check quillmoth-lock-guard tst_waylandidle $(echo $tests)" \
    scripts/build.sh build-lab -DQUILLMOTH_WERROR=ON
  cd build-lab
  # The compositor tests race real compositors on a loaded machine (labwc blanks its outputs
  # ~100 ms after "locked"): a failed one gets one more try.
  ctest --output-on-failure -j "$(nproc)" --timeout 300 -L "unit|wayland" --repeat until-pass:2
  # The real shells (GNOME Shell 48, Plasma 6.3), one at a time: with QUILLMOTH_LAB_SHELLS=1.
  if [ "$1" = 1 ]; then
    QUILLMOTH_SHELL_TESTS=1 ctest --output-on-failure --timeout 300 -L shell --repeat until-pass:2
  fi
' bash "${QUILLMOTH_LAB_SHELLS:-0}"
echo "lab: build and tests in $((SECONDS - start)) s"
