// Benchmark of each row's nearest neighbour in one call: findNearestNeighbours
// on one thread and on every thread the process may run on, against
// findNearestNeighboursReference (timed on a sample of rows and scaled), on a
// leave-one-out search and a matrix profile with an exclusion zone. Checks
// that every run gives the same bits. Prints medians and ratios; then the
// 10 nearest against the nearest alone on z-normalized walks, side by side.
//
//   bench_neighbours [--only <text>] [--threads <n>]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"
#include "bench/timing.h"

namespace {

using quorlex_bench::median;
using quorlex_bench::secondsOf;
using quorlex::NeighbourSearch;

// A search with its storage, as a host hands it over: column by column.
struct Workload {
  std::string name;
  std::int32_t rows = 0, dimension = 0;
  std::vector<double> values;  // X and DB: one array
  std::vector<double> from, to;
  bool earlyAbandon = true, tonormalize = false;
  std::uint64_t k = 1;

  NeighbourSearch search() const {
    return NeighbourSearch{values.data(), rows,         values.data(), rows,
                           dimension,     from.data(),  true,          to.data(),
                           true,          earlyAbandon, tonormalize,   k};
  }
  std::size_t resultSize() const { return static_cast<std::size_t>(rows) * (2 * k + 1); }
};

// 20,000 random walks of 300 steps, each row left out of its own search.
Workload leaveOneOut() {
  Workload w;
  w.name = "leave-one-out 20000 walks len300, EA, not normalized";
  w.rows = 20000;
  w.dimension = 300;
  std::mt19937_64 rng(1);
  std::normal_distribution<double> step(0.0, 1.0);
  w.values.resize(static_cast<std::size_t>(w.rows) * w.dimension);
  for (std::int32_t r = 0; r < w.rows; ++r) {
    double level = 0.0;
    for (std::int32_t k = 0; k < w.dimension; ++k)
      w.values[static_cast<std::size_t>(k) * w.rows + r] = level += step(rng);
  }
  for (std::int32_t i = 0; i < w.rows; ++i) {
    w.from.push_back(i);
    w.to.push_back(i + 1.0);
  }
  return w;
}

// The 20,000 windows of 128 of one random walk, z-normalized, each leaving
// out its overlapping neighbours within 32 steps.
Workload matrixProfile() {
  Workload w;
  w.name = "matrix profile 20000 windows len128, zone 32, EA, normalized";
  w.rows = 20000;
  w.dimension = 128;
  w.tonormalize = true;
  std::mt19937_64 rng(2);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> walk(static_cast<std::size_t>(w.rows) + w.dimension);
  double level = 0.0;
  for (double& v : walk) v = level += step(rng);
  w.values.resize(static_cast<std::size_t>(w.rows) * w.dimension);
  for (std::int32_t r = 0; r < w.rows; ++r)
    for (std::int32_t k = 0; k < w.dimension; ++k)
      w.values[static_cast<std::size_t>(k) * w.rows + r] = walk[r + k];
  for (std::int32_t i = 0; i < w.rows; ++i) {
    w.from.push_back(i - 32.0);
    w.to.push_back(i + 33.0);
  }
  return w;
}

std::vector<double> runWith(const Workload& w, const quorlex::NeighbourKernel& kernel, int threads,
                            int runs, double& seconds) {
  std::vector<double> out(w.resultSize());
  std::vector<double> times;
  quorlex::SplitOptions split;
  split.threads = threads;
  for (int r = 0; r < runs; ++r)
    times.push_back(secondsOf([&] {
      quorlex::findNearestNeighboursWith(kernel, w.search(), split, quorlex::StopCheck{},
                                         out.data());
    }));
  seconds = median(times);
  return out;
}

// The reference on the first `sample` rows of X (against all of DB), scaled
// to every row; its rows must equal the fast result's.
double referenceScaled(const Workload& w, std::int32_t sample, const std::vector<double>& fast,
                       bool& same) {
  std::vector<double> x(static_cast<std::size_t>(sample) * w.dimension);
  for (std::int32_t k = 0; k < w.dimension; ++k)
    for (std::int32_t r = 0; r < sample; ++r)
      x[static_cast<std::size_t>(k) * sample + r] =
          w.values[static_cast<std::size_t>(k) * w.rows + r];
  NeighbourSearch s = w.search();
  s.X = x.data();
  s.rowCountX = sample;
  std::vector<double> out(3 * static_cast<std::size_t>(sample));
  const double seconds = secondsOf([&] { quorlex::findNearestNeighboursReference(s, out.data()); });
  same = true;
  for (int f = 0; f < 3; ++f)
    same = same &&
           std::memcmp(&out[static_cast<std::size_t>(f) * sample],
                       &fast[static_cast<std::size_t>(f) * w.rows], sizeof(double) * sample) == 0;
  return seconds * w.rows / sample;
}

// The operations column of a result of k nearest, summed.
double totalTerms(const std::vector<double>& out, std::int32_t rows, std::uint64_t k = 1) {
  double terms = 0.0;
  for (std::int32_t i = 0; i < rows; ++i) terms += out[2 * k * static_cast<std::size_t>(rows) + i];
  return terms;
}

// The 10 nearest against the nearest alone, leave-one-out over the
// z-normalized walks, on every thread: the runs alternate, so that a busy
// spell of the shared machine slows both. The 10 nearest's first place must
// be the nearest's.
void tenNearestAgainstOne(const quorlex::NeighbourKernel& kernel, int threads) {
  Workload one = leaveOneOut();
  one.tonormalize = true;
  Workload ten = one;
  ten.k = 10;
  std::printf("k = 10 against k = 1: leave-one-out 20000 walks len300, EA, normalized, "
              "%d threads\n", threads);
  std::vector<double> timesOne, timesTen, outOne, outTen;
  for (int r = 0; r < 5; ++r) {
    double seconds = 0.0;
    outOne = runWith(one, kernel, threads, 1, seconds);
    timesOne.push_back(seconds);
    outTen = runWith(ten, kernel, threads, 1, seconds);
    timesTen.push_back(seconds);
  }
  const std::size_t n = static_cast<std::size_t>(one.rows);
  const bool first = std::memcmp(&outOne[0], &outTen[0], n * sizeof(double)) == 0 &&
                     std::memcmp(&outOne[n], &outTen[10 * n], n * sizeof(double)) == 0;
  std::printf("  %-34s %10.1f ms  %5.2f terms/ns\n", "k = 1", median(timesOne) * 1e3,
              totalTerms(outOne, one.rows) / median(timesOne) * 1e-9);
  std::printf("  %-34s %10.1f ms  %5.2f terms/ns\n", "k = 10", median(timesTen) * 1e3,
              totalTerms(outTen, ten.rows, ten.k) / median(timesTen) * 1e-9);
  std::printf("  k = 10 / k = 1: %.2f (medians of 5, alternating)\n",
              median(timesTen) / median(timesOne));
  std::printf("  k = 10's nearest is k = 1's: %s\n\n", first ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int allThreads = quorlex::processThreadCount();
  for (int a = 1; a + 1 < argc; a += 2) {
    if (std::strcmp(argv[a], "--only") == 0) only = argv[a + 1];
    if (std::strcmp(argv[a], "--threads") == 0) allThreads = std::atoi(argv[a + 1]);
  }
  const quorlex::NeighbourKernel picked = quorlex::selectNeighbourKernel(20000, 300);
  std::printf("each row's nearest neighbour, kernel %s, %d threads for \"all\"\n", picked.name,
              allThreads);
  std::printf("(a shared machine: multi-core figures are low while others run)\n\n");
  for (const Workload& w : {leaveOneOut(), matrixProfile()}) {
    if (!only.empty() && w.name.find(only) == std::string::npos) continue;
    std::printf("%s\n", w.name.c_str());
    double one = 0.0, all = 0.0;
    const std::vector<double> single = runWith(w, picked, 1, 3, one);
    const std::vector<double> many = runWith(w, picked, allThreads, 5, all);
    bool same = single == many;
    for (const quorlex::NeighbourKernel& k : quorlex::supportedNeighbourKernels()) {
      if (std::strcmp(k.name, picked.name) == 0) continue;
      double seconds = 0.0;
      same = runWith(w, k, 1, 1, seconds) == single && same;
      std::printf("  %-34s %10.1f ms\n", (std::string(k.name) + ", 1 thread").c_str(),
                  seconds * 1e3);
    }
    bool sampleSame = false;
    const double reference = referenceScaled(w, 200, single, sampleSame);
    const double terms = totalTerms(single, w.rows);
    std::printf("  %-34s %10.1f ms  %5.2f terms/ns\n",
                (std::string(picked.name) + ", 1 thread").c_str(), one * 1e3, terms / one * 1e-9);
    std::printf("  %-34s %10.1f ms  %5.2f terms/ns  speed-up %.2f (%.2f x %d threads)\n",
                (std::string(picked.name) + ", " + std::to_string(allThreads) + " threads").c_str(),
                all * 1e3, terms / all * 1e-9, one / all, one / all / allThreads, allThreads);
    std::printf("  %-34s %10.1f ms  (200 rows, scaled)  %.1fx slower than 1 thread\n", "reference",
                reference * 1e3, reference / one);
    std::printf("  same bits: %s\n", same && sampleSame ? "yes" : "NO");
    std::printf("  speed-up by threads:");
    for (const int t : {2, 4, 8, 12, allThreads}) {
      if (t > allThreads) continue;
      double seconds = 0.0;
      runWith(w, picked, t, 3, seconds);
      std::printf("  %d: %.2f", t, one / seconds);
    }
    std::printf("\n\n");
  }
  if (only.empty() || std::string("k = 10").find(only) != std::string::npos)
    tenNearestAgainstOne(picked, allThreads);
  return 0;
}
