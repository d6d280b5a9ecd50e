#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  nlohmann-json3-dev libpugixml-dev libsqlite3-dev libcurl4-openssl-dev libcpp-httplib-dev
  libfmt-dev libssl-dev uuid-dev libstb-dev libsndfile1-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libconcurrentqueue-dev libboost-dev
  openssl ccache python3 clang-format clang-tidy
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
