#!/usr/bin/env bash
# The main job: installs what is missing, builds the host stand-in and the option, lays out a
# simulated Fjord install under the demo root and runs a measurement sequence through the host
# stand-in, which writes real data files.
# RESISTRA_ROOT chooses the install root (default ~/Resistra); SEQ chooses the sequence file.
set -euo pipefail
cd "$(dirname "$0")/.."
phase() { printf '\n== %s\n' "$*"; }

phase "1/3 Packages"
bash scripts/setup.sh

# Only what the run needs: labora, the option and the libraries it loads. The compiler's output
# goes to a log that is shown only when the build fails.
mkdir -p build
log=build/demo-build.log
phase "2/3 Building labora and libResistra.so (output in $log)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j "$(nproc)" --target labora Resistra port; } >"$log" 2>&1; then
  echo "The build failed. The end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
echo "built build/bin/labora and build/lib/libResistra.so"

root=${RESISTRA_ROOT:-$HOME/Resistra}
mkdir -p "$root"
root=$(cd "$root" && pwd)
seq=${SEQ:-examples/demo.seq}
speed=${SPEED:-20}
phase "3/3 Running $seq on a simulated Fjord installed under $root, $speed times faster than real time"
status=0
build/bin/labora --platform fjord --simulate --speed "$speed" --root "$root" run "$seq" || status=$?
echo
echo "Data files are in $root/HdFjord/Data; the option's log is $root/HdFjord/Resistra/logfiles/ResistraLog.txt"
# The file the run has just written is the newest one: every run starts a version of its own.
data=$(ls -t "$root"/HdFjord/Data/*.dat 2>/dev/null | head -n 1 || true)
if [ -n "$data" ]; then
  points=${TMPDIR:-/tmp}/mobility.txt
  echo
  echo "To plot the mobility of the three films against the field in this terminal (gnuplot), paste:"
  printf '  %s\n' \
    "awk -F, 'NF > 60 && \$6 + 0 > 0 && \$64 != \"\" {print \$4, \$64, \$65, \$66}' '$data' > '$points' &&" \
    "gnuplot -e \"set terminal dumb size 100,30; set xlabel 'Field (Oe)'; plot for [c=2:4] '$points' using 1:c with linespoints title 'Ch.'.(c-1)\""
fi
exit "$status"
