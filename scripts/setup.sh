#!/usr/bin/env bash
# Installs what the build, the tests and the packages (dpkg-dev, file, man-db) need, when it is missing (Debian 12).
set -euo pipefail
pkgs=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev clang clang-format socat python3
      qt6-base-dev qt6-serialport-dev qt6-charts-dev xvfb xauth python3-can gnuplot-nox locales
      dpkg-dev file man-db)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  # apt-get's own progress stays visible: the first install takes a while.
  echo "installing with apt-get: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
else
  echo "every package the build needs is installed"
fi
