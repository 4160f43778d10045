#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Qorvex needs from Debian's packages (only what is missing)
# and registers FreeTDS as the ODBC driver "SQL Server".
# Usage: scripts/setup.sh [run|test|package|bench]
#   package: also what building the Debian package needs (icons, shlibdeps)
#   bench: also the SQL Server test server and FreeTDS's own client (bench.sh)
set -euo pipefail
mode=${1:-run}
here=$(cd "$(dirname "$0")/.." && pwd)

# graphviz: the program runs its dot to lay out the relationship picture.
# qt6-translations-l10n: Qt's own texts (menus, dialog buttons) in Chinese.
packages=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev libsqlite3-dev sqlite3 unixodbc unixodbc-dev
          tdsodbc fonts-wqy-microhei graphviz qt6-translations-l10n)
if [ "$mode" = test ] || [ "$mode" = package ]; then
    packages+=(librsvg2-bin dpkg-dev file)
fi
if [ "$mode" = bench ]; then
    packages+=(postgresql python3-psycopg2 freetds-bin)
fi
if [ "$mode" = test ]; then
    packages+=(libsqliteodbc postgresql python3-psycopg2 freetds-bin xvfb xauth clang libclang-rt-14-dev clang-format
               openbox xdotool x11-utils desktop-file-utils appstream)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$here/scripts/setup_odbc.sh"
