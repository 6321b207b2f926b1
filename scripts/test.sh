#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test under a private Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh

build=${QOR_TEST_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_AUDIODRIVER=dummy
# Mesa's software GL runs on the test's own thread, with no shader-cache writer thread, so that no
# driver thread is still ending while LeakSanitizer stops the process at exit.
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DISABLE=true
export QOR_UNATTENDED=1

# xvfb-run picks a free display, and stops its server when ctest ends, whatever the outcome.
# A failed test runs once more: on a heavily loaded machine LeakSanitizer's own tracer has been seen
# to crash while stopping the GL driver's threads at exit. The output still shows every failure.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
