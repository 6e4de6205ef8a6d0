#!/usr/bin/env bash
# Installs the Debian 12 packages the suite needs to build, test and run. Runs as root or
# through sudo; does nothing when everything is already installed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    qt6-base-dev libgl1-mesa-dev
    libopencc-dev opencc
    libxml2-dev libcurl4-openssl-dev libzip-dev libsqlite3-dev
    postgresql libpq-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth
    locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number texts are tested under a comma-decimal locale as well.
german=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if grep -q "^# *$german UTF-8" /etc/locale.gen; then
        "${as_root[@]}" sed -i "s/^# *\($german UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -q "^$german UTF-8" /etc/locale.gen; then
        echo "$german UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${as_root[@]}" locale-gen >/dev/null
fi
