#!/usr/bin/env bash
# Builds and runs every test. Argument: normal (default), asan (AddressSanitizer + UBSan), tsan, or all.
# A compiler launcher (ccache) is taken from CMAKE_CXX_COMPILER_LAUNCHER when the build folder is new.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# RESISTRA_JOBS caps the build and test jobs on a shared machine; the default is every core.
jobs=${RESISTRA_JOBS:-$(nproc)}

run_one() {
  local kind=$1 dir flags bench
  case $kind in
    normal) dir=build;      flags="";                                                       bench=ON ;;
    asan)   dir=build-asan; flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"; bench=OFF ;;
    tsan)   dir=build-tsan; flags="-fsanitize=thread";                                      bench=OFF ;;
    *) echo "unknown build kind: $kind" >&2; exit 2 ;;
  esac
  echo "=== $kind build ($dir) ==="
  # The sanitizer builds compile at -O1 with line tables only: their reports need no more, and the
  # three builds must fit CI's time on two cores.
  local opt="-O2 -g"
  [ "$kind" != normal ] && opt="-O1 -g1"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRESISTRA_BENCH=$bench \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
  export QT_QPA_PLATFORM=offscreen
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

kind=${1:-normal}
if [ "$kind" = all ]; then
  for k in normal asan tsan; do run_one $k; done
else
  run_one "$kind"
fi
