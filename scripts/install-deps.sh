#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need; with
# --test also those that its tests, fuzz targets and package checks add.
# Idempotent: packages already present are left alone. Works as root or through sudo.
set -euo pipefail

# Building the program and running it with the local services of scripts/run.sh.
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsodium-dev libbrotli-dev libidn2-dev libpng-dev
  minisign openssl python3 libglib2.0-bin
)

# The tests, the fuzz targets and the checks of the package and the desktop files.
test_packages=(
  git
  clang-14 libclang-rt-14-dev llvm-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  binutils-mingw-w64-x86-64
  xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
  gnome-keyring libsecret-tools dunst libnotify-bin
  python3-gi desktop-file-utils appstream lintian devscripts
  time procps
)

case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
