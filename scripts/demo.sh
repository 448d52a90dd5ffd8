#!/usr/bin/env bash
# The main job: builds everything, lays out a simulated Fjord install under the demo root and runs a
# measurement sequence through the host stand-in, which writes real data files.
# RESISTRA_ROOT chooses the install root (default ~/Resistra); SEQ chooses the sequence file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
root=${RESISTRA_ROOT:-$HOME/Resistra}
mkdir -p "$root"
root=$(cd "$root" && pwd)
if [ -n "${SEQ:-}" ]; then
  seq=$SEQ
else
  # The example names its data file under its own demo root; point it at this one.
  seq="$root/demo.seq"
  sed "s|/tmp/resistra-demo|$root|g" examples/demo.seq > "$seq"
fi
build/bin/labora --platform fjord --simulate --root "$root" run "$seq"
echo "Data files are in $root/HdFjord/Data; the option's log is $root/HdFjord/Resistra/logfiles/ResistraLog.txt"
