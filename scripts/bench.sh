#!/usr/bin/env bash
# Builds in Release and runs every benchmark of bench/, then prints one table: figure, value,
# reference and their ratio. On a shared machine absolute figures move with the load; the ratios
# are taken side by side (the CAN clients and the timed commands in turns) and hold better.
# RESISTRA_BENCH_BUILD names the build folder (default build-release); the results stay in
# RESISTRA_BENCH_OUT (default a new folder under /tmp), one file per benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
jobs=${RESISTRA_JOBS:-$(nproc)}
dir=${RESISTRA_BENCH_BUILD:-build-release}
out=${RESISTRA_BENCH_OUT:-$(mktemp -d /tmp/resistra-bench-XXXXXX)}
python=/usr/bin/python3
mkdir -p "$out"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRESISTRA_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; exit 1; }
bin=$dir/bin

for program in bench_can bench_platform bench_registry bench_write_data bench_measure_compute bench_measure_run \
               bench_datafile bench_switchbox; do
  echo "running $program" >&2
  "$bin/$program" --benchmark_out="$out/$program.json" --benchmark_out_format=json >"$out/$program.txt" 2>&1 ||
    { echo "$program failed, see $out/$program.txt" >&2; }
done

echo "timing LastMeasureId against tail" >&2
"$bin/bench_datafile" --make-file="$out/million.dat"
$python bench/timed_commands.py 20 2 datafile_lastid "$bin/datafile_lastid $out/million.dat" \
  tail "tail -n 1 $out/million.dat" >"$out/lastid.json"
rm -f "$out/million.dat"

echo "timing labora's start with a large and a small registry" >&2
work=$out/labora
rm -rf "$work" && mkdir -p "$work"
$python bench/host/registry_home.py "$work/large" 20000
$python bench/host/registry_home.py "$work/small" 0
printf '; nothing but a comment\n' >"$work/empty.seq"
labora="$PWD/$bin/labora --simulate --root $work/root run $work/empty.seq"
$python bench/timed_commands.py 15 2 large "XDG_CONFIG_HOME=$work/large $labora" \
  small "XDG_CONFIG_HOME=$work/small $labora" >"$out/labora.json"
rm -rf "$work"

$python bench/table.py "$out"
echo "(results in $out)" >&2
