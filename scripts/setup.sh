#!/bin/bash
# Installs every Debian package that Kestrow needs to build, test and benchmark. The shipped
# programs are built with g++; clang and its sanitizer runtimes build the fuzz targets of
# `make fuzz` and, with ASAN_CXX=clang++-14, the sanitizer build of `make test` (it compiles
# faster there). `setup.sh bench` also installs matplotlib for the plots of `make bench-compare`
# (it brings numpy, scipy and Tk along, too much for every build).
# Idempotent; run as root (or through sudo). Nothing is downloaded outside Debian's packages.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libmariadb-dev mariadb-server mariadb-client
  python3
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libsodium-dev
  zlib1g-dev libzstd-dev zstd
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  openssl
  fonts-liberation2 desktop-file-utils groff-base
  clang-14 libclang-rt-14-dev
)
BENCH_PACKAGES=(python3-matplotlib)

case "${1:-}" in
  "") ;;
  bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  *) echo "usage: $0 [bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
