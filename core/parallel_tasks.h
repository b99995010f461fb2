// Tasks spread over threads: the one place in the core that knows threads.
#pragma once

#include <cstdint>
#include <functional>

#include "core/stop_check.h"

namespace quorlex {

// Runs work(task, worker) once for every task in [0, taskCount), handed out
// in order, on at most `threads` threads (worker in [0, threads)). `work`
// must not throw. With one thread the calling thread runs the tasks and asks
// `stop` between them; with more it only waits and asks every few
// milliseconds. Once `stop` says stop, no further task starts, the running
// ones finish, and Interrupted is thrown. A thread that cannot be started gives
// std::bad_alloc after the others have finished. No thread outlives the call.
void runTasks(std::int64_t taskCount, int threads, const StopCheck& stop,
              const std::function<void(std::int64_t task, int worker)>& work);

}  // namespace quorlex
