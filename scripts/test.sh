#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configurations and runs the tests under a private Xvfb:
# every test with AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded ones (GoogleTest
# suites named ...Threads) once more with ThreadSanitizer. A test that fails once is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh

jobs=$(nproc)
build=${QOR_TEST_BUILD_DIR:-build/asan}
tsan=${QOR_TEST_TSAN_DIR:-build/tsan}

# A compiler cache, where the machine has one, shares objects between checkouts and rebuilds; paths
# are taken relative to the checkout so that two checkouts of the same sources hit the same entries.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
fi

cmake -S . -B "$build" "${launcher[@]}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# The thread check builds only the test programs whose folders declare a suite named ...Threads, so a
# new such suite joins by its name alone.
threaded=()
for folder in tests/*/; do
  if grep -rqE --include='*.cpp' --include='*.h' '(TEST(_F|_P)?\(|using )[[:space:]]*[A-Za-z0-9_]*Threads\b' "$folder"; then
    name=$(basename "$folder")
    threaded+=("qor_tests_${name,,}")
  fi
done
if ((${#threaded[@]})); then
  cmake -S . -B "$tsan" "${launcher[@]}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE_THREAD=ON -DQOR_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$tsan" -j "$jobs" --target "${threaded[@]}"
fi

# No record of dynamic TLS: LeakSanitizer keeps the blocks of the GL driver's libraries after they
# are unloaded and its tracer crashes reading them at exit, in whichever test binary the heap's
# layout happens to leave garbage there. The engine keeps nothing in dynamic TLS.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export SDL_AUDIODRIVER=dummy
# Mesa's software GL runs on the test's own thread, with no shader-cache writer thread, so that no
# driver thread is still ending while LeakSanitizer stops the process at exit.
export LP_NUM_THREADS=0
export MESA_SHADER_CACHE_DISABLE=true
export QOR_UNATTENDED=1
export QOR_TEST_BUILD="$build" QOR_TEST_TSAN="$tsan" QOR_TEST_JOBS="$jobs" QOR_TEST_THREADED="${#threaded[@]}"

# xvfb-run picks a free display, and stops its server when the runs end, whatever the outcome. Both
# runs always happen; the command fails when either does.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  status=0
  ctest --test-dir "$QOR_TEST_BUILD" --output-on-failure -j "$QOR_TEST_JOBS" --timeout 300 || status=1
  # Skipped tests say why: a display that failed to start for one program must show in the log.
  awk '\''/^[0-9]+\/[0-9]+ Test: /{name=$3} /: Skipped$/{getline why; print "skipped: " name ": " why}'\'' \
    "$QOR_TEST_BUILD/Testing/Temporary/LastTest.log" 2>/dev/null || true
  if [ "$QOR_TEST_THREADED" -gt 0 ]; then
    echo "Thread check (ThreadSanitizer): the ...Threads suites"
    ctest --test-dir "$QOR_TEST_TSAN" --output-on-failure -j "$QOR_TEST_JOBS" --timeout 300 -R "Threads\\." || status=1
  fi
  exit $status
'
