#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake g++ ninja-build ccache pkgconf \
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-svg-dev \
  qt6-webengine-dev qt6-pdf-dev qt6-httpserver-dev qt6-websockets-dev \
  qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-x11 \
  libgumbo-dev libxkbcommon-dev fonts-manrope fonts-dejavu-core \
  libgl-dev libglx-dev libopengl-dev \
  clang-format \
  xvfb xauth xdotool imagemagick >/dev/null
