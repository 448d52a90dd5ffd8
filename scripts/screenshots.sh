#!/usr/bin/env bash
# Makes the README's pictures and the outputs the documentation quotes, from the current tree:
# builds what they need, takes the screenshots (under the offscreen platform, and the picture of a
# run in progress under a real X server, Xvfb through xvfb-run), checks that every picture a page
# shows was made by this run and that every PNG file of docs/ is shown by a page
# (tests/docs/check_pictures.py), then writes the numbers of a fresh run into the outputs the pages
# quote (tests/docs/check_docs.py --update; the test docs_examples fails when a page and the
# program part). Review the changes with git diff.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${RESISTRA_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target labora Resistra port box_monitor rbx200-emu test_ui_windows \
      test_ui_measure_windows >/dev/null

tmp=$(mktemp -d)
# Every picture the pages show must be newer than this.
touch "$tmp/stamp"
emulator=
cleanup() {
  [ -n "$emulator" ] && kill "$emulator" 2>/dev/null && wait "$emulator" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$tmp/config
unset RESISTRA_ROOT
root=$tmp/r

echo "labora's windows during the demo run, under Xvfb"
# 160 s of platform time into the demo its mobility study measures at its third field, and the plot
# of the data file the run writes (opened as soon as the run names it) holds the first two; at
# speed 20 the run lasts about 10 s. A run that ends before the picture is due makes labora warn,
# and this script stop.
xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb \
    build/bin/labora --gui --simulate --speed 20 --root "$tmp/x" \
    --screenshot docs/ui/gui-host-running.png --screenshot-at 160 run examples/demo.seq \
    >"$tmp/running.out" 2>"$tmp/running.err" ||
  { cat "$tmp/running.err" >&2; exit 1; }
grep -h "saved the picture" "$tmp/running.out" ||
  { echo "the picture was not taken during the run:" >&2; cat "$tmp/running.err" >&2; exit 1; }

echo "labora's windows"
build/bin/labora --gui --simulate --speed 50 --root "$root" --screenshot docs/ui/gui-host-plot.png \
    run examples/demo.seq >/dev/null
build/bin/labora --gui --simulate --root "$root" --screenshot docs/ui/gui-host-control-panel.png >/dev/null
data=$(ls -t "$root"/HdFjord/Data/demo_*.dat | head -n 1)
build/bin/labora plot "$data" --screenshot docs/ui/plot-window.png

echo "box_monitor against the switch box emulator"
coproc EMU { exec build/bin/rbx200-emu; }
emulator=$EMU_PID
read -r device <&"${EMU[0]}"
build/bin/box_monitor --port "$device" --speed 20 --screenshots docs

echo "the option's windows"
RESISTRA_SCREENSHOTS=1 build/bin/test_ui_windows >/dev/null
RESISTRA_SCREENSHOTS=1 build/bin/test_ui_measure_windows >/dev/null

echo "the pictures the pages show"
python3 -B tests/docs/check_pictures.py --made-since "$tmp/stamp"

echo "the outputs the pages quote"
LABORA=build/bin/labora python3 -B tests/docs/check_docs.py --update
