#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need.
# Returns at once when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmediainfo-dev mediainfo libdvdread-dev libuchardet-dev libicu-dev zlib1g-dev
  libplist-dev libexiv2-dev libavformat-dev libavcodec-dev libavutil-dev
  ffmpeg mencoder mplayer atomicparsley genisoimage dvdauthor mkvtoolnix
  iso-codes xvfb fonts-liberation2 fonts-wqy-zenhei exiv2
  qt6-translations-l10n xdotool imagemagick libx11-dev
  libcurl4-gnutls-dev curl libxml2-dev
  xdg-utils fonts-thai-tlwg openbox adwaita-icon-theme
  pulseaudio-utils pulseaudio
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
