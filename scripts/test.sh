#!/usr/bin/env bash
# The one test command: installs what is missing, builds every configuration
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

# Optimized native build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORLEX_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (without the Octave module: Octave cannot load a sanitized module).
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEX_WERROR=ON \
  -DQUORLEX_SANITIZE=ON -DQUORLEX_OCTAVE=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
