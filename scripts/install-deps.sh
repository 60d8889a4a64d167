#!/usr/bin/env bash
# Installs every Debian package Quillmoth needs to build, run and test.
# Safe to run again: apt-get only installs what is missing.
# `install-deps.sh --list` prints the list instead (scripts/lab.sh builds its Debian 13 root
# from it); QUILLMOTH_DEBIAN=13 picks the list for that release on any machine.
set -euo pipefail
release="${QUILLMOTH_DEBIAN:-$(. /etc/os-release && echo "${VERSION_ID%%.*}")}"

packages=(
  # build
  cmake ninja-build g++ pkg-config
  clang-format clang-tidy  # scripts/lint.sh
  qt6-base-dev qt6-base-dev-tools
  libxcb1-dev libxcb-screensaver0-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-randr0-dev
  libpam0g-dev
  libwayland-dev wayland-protocols plasma-wayland-protocols  # wayland-client: the idle inhibitor and idle notifications (wayland-scanner)
  qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-l10n-tools  # Qt6LinguistTools: lupdate and lrelease for the catalogues
  qt6-translations-l10n         # Qt's own catalogues (dialog buttons, key names)
  libglib2.0-dev  # GSettings: the GNOME desktop picture
  gsettings-desktop-schemas
  libqt6svg6  # the SVG image plugin: the default desktop pictures of GNOME, Plasma and Xfce are SVG
  # run
  dbus dbus-daemon
  pkexec  # runs the lid rule install as root (Debian 12: split out of policykit-1)
  qt6-wayland  # Qt's Wayland platform, for Wayland sessions
  # the control panel's QML modules and its condensed type
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
  qml6-module-qtqml-workerscript
  fonts-dejavu-core fonts-urw-base35
  # test peers
  python3 python3-dbusmock python3-gi
  libpam-wrapper
  xvfb xauth xdotool x11-utils x11-xserver-utils  # x11-xserver-utils: xmodmap
  openbox  # a window manager for the lock and tray tests: its shortcuts and stacking are what the lock must beat
  trayer at-spi2-core gir1.2-atspi-2.0 imagemagick
  desktop-file-utils appstream
  fprintd libfprint-2-2  # the real fingerprint daemon, run with libfprint's virtual sensor
  libvips-tools          # `vips`: the reference blur in the backdrop test and benchmark only
  desktop-base           # Debian's default GNOME background list (SVG sizes), read in the pictures test
  # xfce4-panel: a D-Bus tray host (the tray tests and the benchmark); strace counts system calls
  strace
  sway swayidle wtype wlr-randr # a real wlroots compositor (idle, the floating panel), its idle daemon, input, outputs
  gnome-settings-daemon-common  # GNOME's keybinding schemas, for the custom-shortcut test
  xfce4-panel xfconf
)
if ((release >= 13)); then
  packages+=(
    # our own lock on ext-session-lock compositors: Qt >= 6.5 with the QtWaylandClient private
    # API (it includes qpa/ headers, hence qt6-base-private-dev)
    qt6-base-private-dev qt6-wayland-dev qt6-wayland-private-dev wayland-protocols libwayland-dev
    qt6-wayland  # the wayland platform plugin
    liblayershellqtinterface-dev  # layer-shell-qt: the popover placed at the tray on wlroots and KWin
    # test peers: headless compositors with the protocol, input, screenshots, outputs
    sway labwc swaylock swayidle wtype wlrctl wlr-randr foot grim wayland-utils
  )
fi

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
