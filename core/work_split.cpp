#include "core/work_split.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace quorlex {

int processThreadCount() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    if (count > 0) return count;
  }
#elif defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

namespace {

using Clock = std::chrono::steady_clock;

// The caller's stop check, asked at most once per interval; once it has
// said stop, the answer stays.
class Poll {
public:
  Poll(const StopCheck& stop, int microseconds)
      : stop_(stop), interval_(std::chrono::microseconds(microseconds)), next_(Clock::now()) {}

  bool stopped() {
    if (stopped_) return true;
    const Clock::time_point now = Clock::now();
    if (now < next_) return false;
    next_ = now + interval_;
    stopped_ = stopRequested(stop_);
    return stopped_;
  }
  bool saidStop() const { return stopped_; }
  Clock::duration interval() const { return interval_; }

private:
  const StopCheck& stop_;
  const Clock::duration interval_;
  Clock::time_point next_;
  bool stopped_ = false;
};

bool pollStopped(void* poll) { return static_cast<Poll*>(poll)->stopped(); }

void runOnCallingThread(const WorkStage* stages, std::size_t stageCount, Poll& poll,
                        WorkCount* work) {
  const StopCheck abandon{pollStopped, &poll, kWorkBetweenStopChecks, work};
  for (std::size_t s = 0; s < stageCount; ++s)
    for (std::size_t piece = 0; piece < stages[s].pieceCount && !poll.stopped(); ++piece)
      stages[s].runPiece(stages[s].context, piece, abandon);
  if (poll.saidStop()) throw Interrupted();
}

// What the workers share with the calling thread.
struct Shared {
  Shared(const WorkStage* stagesToRun, std::size_t count, WorkCount* workCount)
      : stages(stagesToRun),
        stageCount(count),
        work(workCount),
        next(new std::atomic<std::size_t>[count]()),
        done(new std::atomic<std::size_t>[count]()) {}

  const WorkStage* const stages;
  const std::size_t stageCount;
  WorkCount* const work;  // the caller's, where the pieces count their work
  const std::unique_ptr<std::atomic<std::size_t>[]> next;  // each stage's next piece to hand out
  const std::unique_ptr<std::atomic<std::size_t>[]> done;  // each stage's pieces finished
  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  // Signalled when a stage is done, the job is abandoned or a worker ends.
  std::condition_variable changed;
  int running = 0;             // workers not yet ended; guarded by mutex
  std::exception_ptr failure;  // the first piece's exception; guarded by mutex
};

bool abandonedJob(void* shared) {
  return static_cast<Shared*>(shared)->abandoned.load(std::memory_order_relaxed);
}

// Taking the mutex between the change and the signal: a waiter either sees
// the change when it tests, or is already waiting when the signal comes.
void signalChange(Shared& shared) {
  { const std::lock_guard<std::mutex> lock(shared.mutex); }
  shared.changed.notify_all();
}

void abandon(Shared& shared) {
  shared.abandoned.store(true);
  signalChange(shared);
}

// How long a worker out of a stage's pieces keeps asking whether the stage
// is done before it sleeps: a sleeping thread took 0.1 to 0.3 ms to wake on
// a virtual machine of 15 cores, paid at every stage of a short job.
constexpr std::chrono::microseconds kSpinBeforeSleeping{200};

void runStagesAsWorker(Shared& shared) {
  const StopCheck abandonCheck{abandonedJob, &shared, kWorkBetweenStopChecks, shared.work};
  for (std::size_t s = 0; s < shared.stageCount; ++s) {
    const WorkStage& stage = shared.stages[s];
    for (;;) {
      if (shared.abandoned.load(std::memory_order_relaxed)) return;
      const std::size_t piece = shared.next[s].fetch_add(1);
      if (piece >= stage.pieceCount) break;
      stage.runPiece(stage.context, piece, abandonCheck);
      if (shared.done[s].fetch_add(1) + 1 == stage.pieceCount) signalChange(shared);
    }
    // The stage's last pieces may still be running on other workers; after
    // the last stage there is nothing to wait for (the caller joins).
    if (s + 1 == shared.stageCount) return;
    const auto stageDone = [&] {
      return shared.done[s].load() == stage.pieceCount || shared.abandoned.load();
    };
    const Clock::time_point sleepAt = Clock::now() + kSpinBeforeSleeping;
    while (!stageDone() && Clock::now() < sleepAt) std::this_thread::yield();
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, stageDone);
  }
}

void work(Shared& shared) noexcept {
  try {
    runStagesAsWorker(shared);
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      if (!shared.failure) shared.failure = std::current_exception();
    }
    abandon(shared);
  }
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    --shared.running;
  }
  shared.changed.notify_all();
}

#if defined(_WIN32)
using WorkerThread = std::thread;
#else
// A worker on a stack of 2 MiB (twice what Windows gives a thread, where the
// same pieces run) instead of the usual 8: the C library keeps the stacks of
// ended threads for the next ones up to a limit (40 MiB in glibc); with
// stacks of 8 MiB most of 15 workers mapped, faulted in and unmapped a stack
// of their own on every call, which made starting and joining them about
// twice as slow.
class WorkerThread {
public:
  WorkerThread(void (*body)(Shared&) noexcept, Shared& shared) : body_(body), shared_(&shared) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
      error = pthread_attr_setstacksize(&attributes, std::size_t{2} << 20);
      if (error == 0) error = pthread_create(&thread_, &attributes, run, this);
      pthread_attr_destroy(&attributes);
    }
    if (error != 0) throw std::system_error(error, std::generic_category());
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void join() { pthread_join(thread_, nullptr); }

private:
  static void* run(void* self) {
    const WorkerThread& worker = *static_cast<WorkerThread*>(self);
    worker.body_(*worker.shared_);
    return nullptr;
  }

  void (*const body_)(Shared&) noexcept;
  Shared* const shared_;
  pthread_t thread_;
};
#endif

// The started workers, joined on every way out; leaving early (an
// exception on the calling thread) abandons the job first.
class Workers {
public:
  explicit Workers(Shared& shared) : shared_(shared) {}
  ~Workers() {
    if (threads_.empty()) return;
    abandon(shared_);
    joinAll();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts up to `count` workers; stops at the first that cannot be started.
  void start(int count, int failingStart) {
    threads_.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        ++shared_.running;
      }
      try {
        if (k == failingStart)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        threads_.emplace_back(new WorkerThread(work, std::ref(shared_)));  // reserved: cannot throw
      } catch (const std::system_error&) {
        notStarted();
        return;  // no thread left: go on with those there are
      } catch (...) {
        notStarted();
        throw;
      }
    }
  }

  bool none() const { return threads_.empty(); }

  void joinAll() {
    for (const std::unique_ptr<WorkerThread>& t : threads_) t->join();
    threads_.clear();
  }

private:
  void notStarted() {
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    --shared_.running;
  }

  Shared& shared_;
  std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace

void runStages(const WorkStage* stages, std::size_t stageCount, const SplitOptions& options,
               const StopCheck& stop) {
  Poll poll(stop, options.pollMicroseconds);
  // No more workers than the largest stage has pieces.
  std::size_t mostPieces = 0;
  for (std::size_t s = 0; s < stageCount; ++s)
    if (stages[s].pieceCount > mostPieces) mostPieces = stages[s].pieceCount;
  const int threads = options.threads <= 1 || mostPieces <= 1 ? 1
                      : static_cast<std::size_t>(options.threads) < mostPieces
                          ? options.threads
                          : static_cast<int>(mostPieces);
  if (threads == 1) return runOnCallingThread(stages, stageCount, poll, stop.work);

  Shared shared(stages, stageCount, stop.work);
  Workers workers(shared);
  workers.start(threads, options.failingStart);
  if (workers.none()) return runOnCallingThread(stages, stageCount, poll, stop.work);

  {
    // Once the last stage's pieces are all handed out the workers are about
    // to end: the calling thread asks again after a yield for a while rather
    // than sleeping, so that it is not waiting to be woken when they do.
    const WorkStage& last = stages[stageCount - 1];
    bool lastHandedOut = false;
    Clock::time_point sleepAt;
    std::unique_lock<std::mutex> lock(shared.mutex);
    // Asked at least once, however soon the workers are done, as on the
    // calling thread alone.
    do {
      if (!shared.abandoned.load()) {
        lock.unlock();
        const bool stopNow = poll.stopped();
        lock.lock();
        if (stopNow) {
          shared.abandoned.store(true);
          shared.changed.notify_all();
        }
      }
      if (!lastHandedOut && shared.next[stageCount - 1].load() >= last.pieceCount) {
        lastHandedOut = true;
        sleepAt = Clock::now() + kSpinBeforeSleeping;
      }
      if (shared.running > 0) {
        if (lastHandedOut && Clock::now() < sleepAt) {
          lock.unlock();
          std::this_thread::yield();
          lock.lock();
        } else {
          shared.changed.wait_for(lock, poll.interval());
        }
      }
    } while (shared.running > 0);
  }
  workers.joinAll();
  if (shared.failure) std::rethrow_exception(shared.failure);
  if (poll.saidStop()) throw Interrupted();
}

}  // namespace quorlex
