// A stop check that never stops and watches the work a search counts: at
// each question it reads the count, as a caller showing progress does.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "core/stop_check.h"

namespace quorlex_test {

struct WorkWatch {
  quorlex::WorkCount work;
  long asked = 0;
  std::uint64_t lastSeen = 0;
  bool sawPartWay = false;  // a count between none and all
  bool wentDown = false;
  bool overran = false;  // past the total
  bool askedElsewhere = false;
  const std::thread::id caller = std::this_thread::get_id();

  quorlex::StopCheck check() {
    return quorlex::StopCheck{requested, this, quorlex::kWorkBetweenStopChecks, &work};
  }

  static bool requested(void* self) {
    WorkWatch& w = *static_cast<WorkWatch*>(self);
    if (std::this_thread::get_id() != w.caller) w.askedElsewhere = true;
    ++w.asked;
    const std::uint64_t done = w.work.done.load(std::memory_order_relaxed);
    w.wentDown = w.wentDown || done < w.lastSeen;
    w.overran = w.overran || done > w.work.total;
    w.sawPartWay = w.sawPartWay || (done > 0 && done < w.work.total);
    w.lastSeen = done;
    return false;
  }

  // "" when the search counted `total` in all, the count never going down
  // nor past the total, and was asked on the calling thread only.
  std::string faults(std::uint64_t total) const {
    std::string f;
    if (work.total != total)
      f += "total " + std::to_string(work.total) + ", not " + std::to_string(total) + "; ";
    const std::uint64_t done = work.done.load(std::memory_order_relaxed);
    if (done != total) f += "done " + std::to_string(done) + " at the end; ";
    if (wentDown) f += "the count went down; ";
    if (overran) f += "the count passed the total; ";
    if (askedElsewhere) f += "asked on another thread; ";
    if (asked == 0) f += "never asked; ";
    return f;
  }
};

}  // namespace quorlex_test
