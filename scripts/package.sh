#!/usr/bin/env bash
# Builds the two Debian packages, resistra and resistra-gui, from this tree: a Release build of the
# shipped targets alone (no tests, no benchmarks) in build-package/, then CPack. The last two lines
# printed are the packages' absolute paths.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
jobs=${RESISTRA_JOBS:-$(nproc)}
dir=build-package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRESISTRA_TESTS=OFF -DRESISTRA_BENCH=OFF >&2
cmake --build "$dir" -j "$jobs" --target resistra_shipped >&2
rm -f "$dir"/resistra_*.deb "$dir"/resistra-gui_*.deb
(cd "$dir" && cpack -G DEB -B "$PWD" >&2)
ls "$PWD/$dir"/resistra_*.deb
ls "$PWD/$dir"/resistra-gui_*.deb
