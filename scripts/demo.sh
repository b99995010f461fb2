#!/usr/bin/env bash
# The main job: builds the module for GNU Octave (installing what a Debian
# machine lacks, when run as root) and runs the Seattle example, which prints
# its answers and draws the matched days into
# build/examples/seattle_temperatures.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORLEX_WERROR=ON --log-level=WARNING
cmake --build build -j "$(nproc)" --target quorlex_octave quorlex_nn_octave
mkdir -p build/examples
# The picture's path goes in through the environment, so that no quoting
# of it inside Octave code is needed.
QUORLEX_PICTURE="$PWD/build/examples/seattle_temperatures.png" \
  octave-cli --norc --no-history --quiet --no-window-system \
  --eval "addpath('build/octave'); addpath('examples'); seattle_temperatures(getenv('QUORLEX_PICTURE'));"
