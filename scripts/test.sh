#!/usr/bin/env bash
# The one test command: installs what is missing, builds every configuration
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

# Optimized native build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORLEX_WERROR=ON -DQUORLEX_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (without the Octave module: Octave cannot load a sanitized module).
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEX_WERROR=ON \
  -DQUORLEX_SANITIZE=ON -DQUORLEX_OCTAVE=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The threaded tests under ThreadSanitizer: only their binaries are built.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEX_WERROR=ON \
  -DQUORLEX_TSAN=ON -DQUORLEX_OCTAVE=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-tsan -j "$jobs" --target neighbour_tests matrix_profile_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threaded

# 32-bit Windows build, its tests run under wine in a prefix inside build-win32/;
# the Windows module is held to the optimized native build's results on
# generated data.
cmake -S . -B build-win32 --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQUORLEX_WERROR=ON -DQUORLEX_NATIVE_GENERATED_TABLE="$PWD/build/tests/generated_table.txt"
cmake --build build-win32 -j "$jobs"
ctest --test-dir build-win32 --output-on-failure -j "$jobs"
