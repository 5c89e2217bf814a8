#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: only missing packages are fetched, so a prepared machine does nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev
  libglu1-mesa-dev libgl1-mesa-dri
  libopencv-core-dev libopencv-imgproc-dev libopencv-calib3d-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libpolyclipping-dev
  ffmpeg xvfb xauth
  # the low-disk tests: a loop-mounted ext4 written as another user
  e2fsprogs util-linux
  # the journeys: the program on an X display driven through the accessibility bus and XTest
  dbus dbus-bin dbus-session-bus-common at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi xdotool fonts-dejavu-core
  # the fuzz build: clang, its libFuzzer and sanitizer runtimes (only recommended by clang), its OpenMP
  clang libclang-rt-dev libomp-dev
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
