// The phases of a whole call, as the module runs them and as the
// straightforward code does, on the same host-layout (column-major) inputs:
// the gateway's fresh row sets, the copy from the host's columns into them,
// the normalized copies (their fresh blocks, then the normalization), the
// scan, and the release of every set. Prints medians and ratios. Run it
// through bench/run.sh.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/kernels/kernels.h"
#include "core/row_set.h"

namespace {

using quorlex::NearestPairResult;
using quorlex::RowSet;

// A host matrix: `rows` x `columns` doubles, column by column.
struct HostMatrix {
  std::int32_t rows, columns;
  std::vector<double> values;
};

struct Workload {
  const char* name;
  HostMatrix X, DB;
  double indX;
  bool earlyAbandon, tonormalize;
  int runs;
};

// Overlapping windows of one random walk: row r, column c holds walk[r + c].
HostMatrix windows(std::mt19937_64& rng, std::int32_t rows, std::int32_t length) {
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> walk(static_cast<std::size_t>(rows) + length);
  double level = 0.0;
  for (double& v : walk) v = level += step(rng);
  HostMatrix m{rows, length, std::vector<double>(static_cast<std::size_t>(rows) * length)};
  for (std::int32_t c = 0; c < length; ++c)
    for (std::int32_t r = 0; r < rows; ++r)
      m.values[static_cast<std::size_t>(c) * rows + r] = walk[static_cast<std::size_t>(r) + c];
  return m;
}

// Independent random walks, one a row.
HostMatrix walks(std::mt19937_64& rng, std::int32_t rows, std::int32_t length) {
  std::normal_distribution<double> step(0.0, 1.0);
  HostMatrix m{rows, length, std::vector<double>(static_cast<std::size_t>(rows) * length)};
  for (std::int32_t r = 0; r < rows; ++r) {
    double level = 0.0;
    for (std::int32_t c = 0; c < length; ++c)
      m.values[static_cast<std::size_t>(c) * rows + r] = level += step(rng);
  }
  return m;
}

HostMatrix uniform(std::mt19937_64& rng, std::int32_t rows, std::int32_t columns) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  HostMatrix m{rows, columns, std::vector<double>(static_cast<std::size_t>(rows) * columns)};
  for (double& v : m.values) v = u(rng);
  return m;
}

// Row r of a host matrix, as a row of its own.
HostMatrix rowOf(const HostMatrix& m, std::int32_t r) {
  HostMatrix row{1, m.columns, std::vector<double>(static_cast<std::size_t>(m.columns))};
  for (std::int32_t c = 0; c < m.columns; ++c)
    row.values[static_cast<std::size_t>(c)] = m.values[static_cast<std::size_t>(c) * m.rows + r];
  return row;
}

enum Phase { kAlloc, kCopy, kNormAlloc, kNormalize, kScan, kRelease, kPhases };
const char* const kPhaseNames[kPhases] = {"alloc", "copy", "norm alloc", "normalize", "scan",
                                          "release"};

// One way of running the call: the copy, the normalization and the scan.
struct Way {
  void (*copy)(const double*, std::size_t, std::size_t, std::size_t, std::size_t, double* const*);
  void (*normalize)(const double* const*, double* const*, std::int32_t, std::int32_t);
  quorlex::ScanFunction (*scan)(std::int32_t, std::int32_t, std::int32_t);
};

quorlex::ScanFunction referenceScan(std::int32_t, std::int32_t, std::int32_t) {
  return quorlex::scanNearestPairReference;
}

const Way kOurs = {quorlex::copyColumnsToRows, quorlex::zNormalizeRowsIntoFresh,
                   quorlex::selectScan};
const Way kStraightforward = {quorlex::copyColumnsToRowsReference,
                              quorlex::zNormalizeRowsIntoReference, referenceScan};

double now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long minorFaults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct CallTimes {
  double ms[kPhases];
  long allocFaults;  // page faults while the four sets were obtained and filled
  NearestPairResult result;
};

// The call's steps in the module's order, each timed.
CallTimes runCall(const Workload& w, const Way& way) {
  CallTimes t{};
  const std::int32_t rx = w.X.rows, rdb = w.DB.rows, d = w.X.columns;
  const long faults0 = minorFaults();
  double t0 = now();
  RowSet X = quorlex::allocRows(rx, d);
  RowSet DB = quorlex::allocRows(rdb, d);
  double t1 = now();
  t.ms[kAlloc] = t1 - t0;
  way.copy(w.X.values.data(), static_cast<std::size_t>(rx), 0, static_cast<std::size_t>(rx),
           static_cast<std::size_t>(d), X);
  way.copy(w.DB.values.data(), static_cast<std::size_t>(rdb), 0, static_cast<std::size_t>(rdb),
           static_cast<std::size_t>(d), DB);
  t0 = now();
  t.ms[kCopy] = t0 - t1;
  RowSet scanX = X, scanDB = DB;
  if (w.tonormalize) {
    scanX = quorlex::allocRows(rx, d);
    scanDB = quorlex::allocRows(rdb, d);
    t1 = now();
    t.ms[kNormAlloc] = t1 - t0;
    way.normalize(X, scanX, rx, d);
    way.normalize(DB, scanDB, rdb, d);
    t0 = now();
    t.ms[kNormalize] = t0 - t1;
  }
  t.allocFaults = minorFaults() - faults0;
  t.result = way.scan(rx, rdb, d)(scanX, rx, w.indX, scanDB, rdb, d, w.earlyAbandon,
                                  quorlex::StopCheck{});
  t1 = now();
  t.ms[kScan] = t1 - t0;
  if (w.tonormalize) {
    quorlex::freeRows(scanX, rx);
    quorlex::freeRows(scanDB, rdb);
  }
  quorlex::freeRows(X, rx);
  quorlex::freeRows(DB, rdb);
  t.ms[kRelease] = now() - t1;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Medians {
  double ms[kPhases];
  double total;
  long allocFaults;  // the median call's
  NearestPairResult result;
};

Medians summarize(const std::vector<CallTimes>& calls) {
  Medians m{};
  std::vector<double> totals;
  for (const CallTimes& c : calls) {
    double sum = 0;
    for (double ms : c.ms) sum += ms;
    totals.push_back(sum);
  }
  for (int p = 0; p < kPhases; ++p) {
    std::vector<double> v;
    for (const CallTimes& c : calls) v.push_back(c.ms[p]);
    m.ms[p] = median(v);
  }
  m.total = median(totals);
  std::vector<double> faults;
  for (const CallTimes& c : calls) faults.push_back(static_cast<double>(c.allocFaults));
  m.allocFaults = static_cast<long>(median(faults));
  m.result = calls.back().result;
  return m;
}

std::string ratio(double straightforward, double ours) {
  if (straightforward < 0.05 && ours < 0.05) return "-";
  char s[32];
  std::snprintf(s, sizeof s, "%.2fx", straightforward / ours);
  return s;
}

// ---- What obtaining and releasing the blocks costs ----

// The rows of a set released last first, then the pointer array: the other
// order of release, to compare with freeRows.
void freeRowsLastFirst(RowSet set, std::int32_t rowCount) {
  for (std::int32_t r = rowCount - 1; r >= 0; --r) delete[] set[r];
  delete[] set;
}

// Two sets of `rows` x `dimension` obtained, their first values written, and
// released, a few times over: the time and page faults of each step, and
// whether the next call's blocks come fresh from the system again.
void measureAllocation(std::int32_t rows, std::int32_t dimension, bool lastFirst) {
  std::vector<double> obtain, release;
  std::vector<double> faults;
  for (int r = 0; r < 5; ++r) {
    const long f0 = minorFaults();
    const double t0 = now();
    RowSet a = quorlex::allocRows(rows, dimension);
    RowSet b = quorlex::allocRows(rows, dimension);
    const double t1 = now();
    faults.push_back(static_cast<double>(minorFaults() - f0));
    if (lastFirst) {
      freeRowsLastFirst(b, rows);
      freeRowsLastFirst(a, rows);
    } else {
      quorlex::freeRows(a, rows);
      quorlex::freeRows(b, rows);
    }
    obtain.push_back(t1 - t0);
    release.push_back(now() - t1);
  }
  const double f = median(faults), ms = median(obtain);
  std::printf("  2 x %7d rows of %4d, %-19s obtain %7.1f ms (%6.0f page faults, %s us each), "
              "release %6.1f ms (%.2f us a block)\n",
              rows, dimension, lastFirst ? "released last first" : "released in order", ms, f,
              f > 0 ? std::to_string(ms * 1000 / f).substr(0, 4).c_str() : "-", median(release),
              median(release) * 1000 / (2.0 * rows + 2));
}

}  // namespace

int main() {
  std::mt19937_64 rng(20261222);
  const HostMatrix loo = walks(rng, 20000, 300);
  std::vector<Workload> workloads;
  workloads.push_back({"single query 1x100000 len256 EA norm", windows(rng, 1, 256),
                       windows(rng, 100000, 256), -1.0, true, true, 3});
  workloads.push_back({"leave-one-out call 1x20000 len300 EA norm", rowOf(loo, 7), loo, 7.0, true,
                       true, 4});
  workloads.push_back({"motif 2000x5000 len128 EA norm", windows(rng, 2000, 128),
                       windows(rng, 5000, 128), -1.0, true, true, 4});
  workloads.push_back({"uniform 2000x20000 dim64 EA raw", uniform(rng, 2000, 64),
                       uniform(rng, 20000, 64), -1.0, true, false, 2});

  std::printf("phases of the whole call in C++ (one thread), medians in ms; S = straightforward "
              "(column-by-column copy, zNormalize row by row, reference scan), O = ours\n");
  std::printf("alloc: the gateway's two sets; norm alloc: the two normalized copies' blocks; "
              "release: every set; faults: page faults while the sets were obtained and filled "
              "(median call)\n\n");
  std::printf("%-42s %-3s", "workload", "");
  for (const char* name : kPhaseNames) std::printf(" %10s", name);
  std::printf(" %10s %8s  same\n", "total", "faults");
  for (const Workload& w : workloads) {
    // Each way's calls back to back, as a loop of calls makes them (a call
    // finds the heap as the previous one left it), in two blocks each, the
    // blocks alternating so that both see the same state of the machine.
    std::vector<CallTimes> straightforward, ours;
    for (int block = 0; block < 2; ++block) {
      for (int r = 0; r < w.runs; ++r) straightforward.push_back(runCall(w, kStraightforward));
      for (int r = 0; r < w.runs; ++r) ours.push_back(runCall(w, kOurs));
    }
    const Medians s = summarize(straightforward), o = summarize(ours);
    const bool same = std::memcmp(&s.result, &o.result, sizeof s.result) == 0;
    for (const auto& [tag, m] : {std::pair<const char*, const Medians&>{"S", s}, {"O", o}}) {
      std::printf("%-42s %-3s", tag[0] == 'S' ? w.name : "", tag);
      for (double ms : m.ms) std::printf(" %10.1f", ms);
      std::printf(" %10.1f %8ld\n", m.total, m.allocFaults);
    }
    std::printf("%-42s %-3s", "", "S/O");
    for (int p = 0; p < kPhases; ++p) std::printf(" %10s", ratio(s.ms[p], o.ms[p]).c_str());
    std::printf(" %10s %8s  %s\n", ratio(s.total, o.total).c_str(), "", same ? "yes" : "NO");
    const double floor = o.ms[kAlloc] + o.ms[kNormAlloc] + o.ms[kRelease];
    std::printf("%-42s     floor (fresh blocks and their release): %.1f ms of %.1f ms\n", "",
                floor, o.total);
    std::fflush(stdout);
  }

  std::printf("\nobtaining and releasing the blocks (allocRows, freeRows) in this process, "
              "medians of 5 calls, each after the one before:\n");
  const std::pair<std::int32_t, std::int32_t> shapes[] = {
      {100000, 256}, {20000, 300}, {5000, 128}, {20000, 64}, {1000000, 0}};
  for (const auto& [rows, dimension] : shapes)
    for (const bool lastFirst : {false, true}) measureAllocation(rows, dimension, lastFirst);
  return 0;
}
