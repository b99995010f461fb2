/*
 * Spreads numbered tasks over threads that draw the next number from one shared atomic counter.
 * The calling thread meanwhile waits for `running` to reach zero and turns a stop request into the
 * `abandon` flag, which workers read before drawing a task. Exceptions leave only after the inner
 * block has joined the workers.
 */
#include "core/parallel_tasks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace quorlex {

namespace {

// Joins every started thread on every path out, exceptions included.
class Workers {
public:
  ~Workers() {
    for (std::thread& t : threads_) t.join();
  }
  std::vector<std::thread>& threads() { return threads_; }

private:
  std::vector<std::thread> threads_;
};

}  // namespace

void runTasks(std::int64_t taskCount, int threads, const StopCheck& stop,
              const std::function<void(std::int64_t task, int worker)>& work) {
  if (threads < 1) threads = 1;
  // Eight threads for three tasks become three; zero tasks give one thread, hence the path without
  // workers.
  if (static_cast<std::int64_t>(threads) > taskCount)
    threads = static_cast<int>(taskCount < 1 ? 1 : taskCount);
  // One thread: the calling thread does the work itself, asking between tasks.
  if (threads == 1) {
    for (std::int64_t task = 0; task < taskCount; ++task) {
      if (stopRequested(stop)) throw Interrupted();
      work(task, 0);
    }
    if (stopRequested(stop)) throw Interrupted();
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> abandon{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
  bool startFailed = false;
  {
    // Declared after the state the workers use and before `lock`, so on leaving the block the
    // mutex is released first, then the threads are joined, while that state still exists.
    Workers workers;
    workers.threads().reserve(static_cast<std::size_t>(threads));
    for (int w = 0; w < threads; ++w) {
      {
        // Counted before the thread exists, so a worker that ends at once cannot take the count
        // below zero.
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        workers.threads().emplace_back([&, w] {
          for (;;) {
            if (abandon.load(std::memory_order_relaxed)) break;
            const std::int64_t task = next.fetch_add(1, std::memory_order_relaxed);
            if (task >= taskCount) break;
            work(task, w);
          }
          const std::lock_guard<std::mutex> lock(mutex);
          --running;
          finished.notify_one();
        });
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        startFailed = true;
        abandon.store(true);
        break;
      }
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      if (finished.wait_for(lock, std::chrono::milliseconds(5), [&] { return running == 0; }))
        break;
      // Workers need this mutex to report their end, so it is not held while `stop` runs.
      lock.unlock();
      if (!abandon.load() && stopRequested(stop)) abandon.store(true);
      lock.lock();
    }
  }
  // Tested first because a failed start sets `abandon` too and would otherwise surface as
  // Interrupted.
  if (startFailed) throw std::bad_alloc();
  if (abandon.load()) throw Interrupted();
  if (stopRequested(stop)) throw Interrupted();
}

}  // namespace quorlex
