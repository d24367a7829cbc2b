#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine: the i386
# multiarch libraries, the 32-bit compiler runtime, the test tools, and a
# GoogleTest built with -m32 from Debian's sources. Idempotent and quiet when
# everything is already present.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stamp_dir="$here/build/.setup"
gtest_dir="$here/build/gtest32"

need_pkgs=(g++-multilib cmake ninja-build googletest
           libmbedtls-dev:i386 zlib1g-dev:i386 libjpeg62-turbo-dev:i386 libgif-dev:i386
           python3-pexpect python3-msgpack python3-pil lua5.4 valgrind time
           dosfstools mtools exfatprogs usbip socat openssl curl ca-certificates
           libpng-dev:i386 libtomlplusplus-dev libcli11-dev
           exfat-fuse)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# GoogleTest for -m32, built once from the Debian source tree.
if [ ! -f "$gtest_dir/lib/libgtest.a" ]; then
  echo "setup: building GoogleTest (-m32)" >&2
  rm -rf "$gtest_dir/src-build"
  mkdir -p "$gtest_dir"
  cmake -S /usr/src/googletest -B "$gtest_dir/src-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
    -DCMAKE_INSTALL_PREFIX="$gtest_dir" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$gtest_dir/src-build" >/dev/null
  cmake --install "$gtest_dir/src-build" >/dev/null
fi
mkdir -p "$stamp_dir"
