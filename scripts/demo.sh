#!/usr/bin/env bash
# The main job: builds the module for GNU Octave in build-demo/ (installing
# what a Debian machine lacks of scripts/demo-packages.txt, when run as root)
# and runs the Seattle example, which prints its answers and draws the
# matched days into build-demo/examples/seattle_temperatures.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh scripts/demo-packages.txt
# Without the tests, whose packages the demo does not install; a directory of
# its own, so that the test command's build/ keeps its settings.
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DQUORLEX_TESTS=OFF -DQUORLEX_WERROR=ON \
  --log-level=WARNING
cmake --build build-demo -j "$(nproc)" --target quorlex_octave
mkdir -p build-demo/examples
# The picture's path goes in through the environment, so that no quoting
# of it inside Octave code is needed.
QUORLEX_PICTURE="$PWD/build-demo/examples/seattle_temperatures.png" \
  octave-cli --norc --no-history --quiet --no-window-system \
  --eval "addpath('build-demo/octave'); addpath('examples'); seattle_temperatures(getenv('QUORLEX_PICTURE'));"
