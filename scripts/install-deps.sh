#!/usr/bin/env bash
# Brings every Debian package the engine, its tests and its benchmarks need onto a Debian 12 machine.
# Quiet and quick when everything is present; apt-get update only runs when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev liblua5.2-dev libpng-dev libjpeg62-turbo-dev
  libogg-dev libvorbis-dev libtheora-dev libyuv-dev
  liblemon-dev librapidxml-dev libglew-dev libgl1-mesa-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
  xdotool libxdamage-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "error: missing packages need root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq || { echo "error: apt-get update failed" >&2; exit 1; }
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/qor-apt.log 2>&1 || {
  cat /tmp/qor-apt.log >&2
  echo "error: apt-get install failed for: ${missing[*]}" >&2
  exit 1
}
