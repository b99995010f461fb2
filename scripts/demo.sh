#!/usr/bin/env bash
# The main job: builds the module for GNU Octave (installing what a Debian
# machine lacks, when run as root) and runs quorlex on a built-in example.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORLEX_WERROR=ON --log-level=WARNING
cmake --build build -j "$(nproc)" --target quorlex_octave
octave-cli --norc --no-history --quiet --no-window-system \
  --eval "addpath('build/octave'); addpath('examples'); quorlex_demo()"
