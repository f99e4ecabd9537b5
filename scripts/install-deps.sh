#!/bin/sh
# Installs every Debian 12 package the station, its tools and its tests need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git
clang clang-format libclang-rt-14-dev
libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6sql6-sqlite libqt6sql6-odbc
qt6-serialport-dev qt6-5compat-dev qt6-qpa-plugins libqt6svg6
gsoap libgsoap-dev libjpeg-dev libegl-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0
unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql sqlite3
xvfb xauth fonts-wqy-microhei socat python3-spyne poppler-utils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: everything is installed"
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "install-deps: missing packages:$missing (run as root to install them)" >&2
    exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing
