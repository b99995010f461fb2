#!/bin/sh
# A host program for the fault tests: octave-cli after a pause, so that a
# test can break a node while the task runs.
sleep 4
exec octave-cli "$@"
