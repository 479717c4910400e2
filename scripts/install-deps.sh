#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need, and only those that
# are missing: when all are there it returns at once, without asking the package manager.
set -euo pipefail
packages=(
  cmake g++ ninja-build ccache pkgconf
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-svg-dev
  qt6-webengine-dev qt6-pdf-dev qt6-httpserver-dev qt6-websockets-dev
  qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-x11
  libgumbo-dev libxkbcommon-dev fonts-manrope fonts-dejavu-core
  libgl-dev libglx-dev libopengl-dev
  clang-format doctest-dev clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine wine64
  xvfb xauth xdotool imagemagick libxcb1-dev
  at-spi2-core python3-pyatspi
)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0
if ((EUID != 0)); then
  echo "install-deps: these packages are missing; run as root to install them: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
