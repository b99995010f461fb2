// How many threads one call may run on.
#pragma once

namespace quorlex {

// The threads the process may run on, capped by the host's own setting of
// computational threads (Octave's nproc, which honours OMP_NUM_THREADS;
// MATLAB's maxNumCompThreads). The host is asked once, on the calling
// thread; an answer that is not a whole number from 1 up, or a failed
// question, leaves the process's count. Never fails, never below 1.
int callThreadCount();

// The rule itself: `process` capped by the host's `answer` when that is a
// whole number from 1 up.
int cappedThreadCount(int process, double answer);

}  // namespace quorlex
