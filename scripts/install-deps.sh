#!/usr/bin/env bash
# Installs every Debian package Quillmoth needs to build, run and test.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  clang-format clang-tidy  # scripts/lint.sh
  qt6-base-dev qt6-base-dev-tools
  libxcb1-dev libxcb-screensaver0-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-randr0-dev
  libpam0g-dev
  qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-l10n-tools  # Qt6LinguistTools: lupdate and lrelease for the catalogues
  qt6-translations-l10n         # Qt's own catalogues (dialog buttons, key names)
  libglib2.0-dev  # GSettings: the GNOME desktop picture
  gsettings-desktop-schemas
  libqt6svg6  # the SVG image plugin: the default desktop pictures of GNOME, Plasma and Xfce are SVG
  # run
  dbus dbus-daemon
  qt6-wayland  # Qt's Wayland platform: the panel and menus in Wayland sessions
  pkexec  # runs the lid rule install as root (Debian 12: split out of policykit-1)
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
  xfce4-panel xfconf
  sway  # a real tiling Wayland compositor (headless): the panel must float there, not tile
)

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
