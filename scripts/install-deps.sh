#!/usr/bin/env bash
# Installs what Quarryview needs to build and test, from Debian's packages.
# Does nothing when everything is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ clang libclang-rt-14-dev lld cmake ninja-build ccache pkg-config git
  # X input events for the operator walk (XTEST)
  libx11-dev libxtst-dev
  # test and benchmark frameworks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the code uses
  zlib1g-dev libtiff-dev libsodium-dev liblcms2-dev libfftw3-dev
  # the user interface (Qt 6 Widgets and UiTools for the layouts; offscreen and virtual-display runs with fixed fonts)
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev fonts-dejavu-core xvfb xauth
  # fixture makers and independent checkers used by the tests and benchmarks
  libtiff-tools zint libzxing-dev python3 libxml2-utils ghostscript
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
