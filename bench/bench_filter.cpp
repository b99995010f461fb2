// Benchmark of the product filter: findNearestNeighbours without early
// abandoning on the filter (its fastest kernel) against the scans with early
// abandoning off and on, on one thread and on all, side by side in one run;
// the pairs that got the literal sum per row; the product kernel's cycles
// per term against the processor's peak. Checks that the filter and the
// scan without early abandoning give the same bits. Medians of `--runs`
// runs for the filter, one run of each scan (they take minutes).
//
//   bench_filter [--only <text>] [--threads <n>] [--runs <n>]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/filter/product_filter.h"
#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"
#include "bench/timing.h"

namespace {

using quorlex_bench::cyclesPerSecond;
using quorlex_bench::median;
using quorlex_bench::secondsOf;
using quorlex::NeighbourSearch;

// A search with its storage, column by column; X is DB when leave-one-out.
struct Workload {
  std::string name;
  std::int32_t rowsX = 0, rowsDB = 0, dimension = 0;
  std::vector<double> X, DB;
  bool leaveOneOut = false, tonormalize = false;
  std::vector<double> from, to;
  double faissOne, faissBest;  // seconds, from an earlier run of the flat index

  NeighbourSearch search(bool earlyAbandon) const {
    const double* x = leaveOneOut ? DB.data() : X.data();
    return NeighbourSearch{x,           rowsX,       DB.data(),    rowsDB,       dimension,
                           from.data(), leaveOneOut, to.data(),    leaveOneOut,  earlyAbandon,
                           tonormalize, 1};
  }
};

std::vector<double> generated(std::int32_t rows, std::int32_t dimension, int kind,
                              std::mt19937_64& rng) {
  std::vector<double> values(static_cast<std::size_t>(rows) * dimension);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  for (std::int32_t r = 0; r < rows; ++r) {
    double level = 0.0;
    for (std::int32_t k = 0; k < dimension; ++k) {
      double& v = values[static_cast<std::size_t>(k) * rows + r];
      v = kind == 0 ? level += gauss(rng) : kind == 1 ? uniform(rng) : gauss(rng);
    }
  }
  return values;
}

Workload make(const char* name, std::int32_t rowsX, std::int32_t rowsDB, std::int32_t dimension,
              int kind, bool tonormalize, double faissOne, double faissBest) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(dimension) * 7919 + rowsDB);
  Workload w;
  w.name = name;
  w.rowsX = rowsX == 0 ? rowsDB : rowsX;
  w.rowsDB = rowsDB;
  w.dimension = dimension;
  w.leaveOneOut = rowsX == 0;
  w.tonormalize = tonormalize;
  w.faissOne = faissOne;
  w.faissBest = faissBest;
  w.DB = generated(rowsDB, dimension, kind, rng);
  if (!w.leaveOneOut) w.X = generated(rowsX, dimension, kind, rng);
  if (w.leaveOneOut) {
    for (std::int32_t i = 0; i < w.rowsX; ++i) {
      w.from.push_back(i);
      w.to.push_back(i + 1.0);
    }
  } else {
    w.from = {NAN};
    w.to = {0.0};
  }
  return w;
}

double timed(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) times.push_back(secondsOf(run));
  return median(times);
}

// The product kernel alone on random panels: no pair ever passes (every
// threshold NaN), so this is the product and the epilogue's test.
double kernelTermsPerSecond(const quorlex::FilterKernel& kernel, std::int32_t dimension) {
  const std::int32_t panelsX = 96 / kernel.tileRows, panelsDB = 4096 / kernel.tileColumns;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> packedX(static_cast<std::size_t>(panelsX) * kernel.tileRows * dimension);
  std::vector<double> packedDB(static_cast<std::size_t>(panelsDB) * kernel.tileColumns * dimension);
  for (double& v : packedX) v = uniform(rng);
  for (double& v : packedDB) v = uniform(rng);
  const std::vector<double> normX(96, 1.0), normDB(4096, 1.0), zeros(4096, 0.0),
      thresholds(96, NAN);
  const quorlex::FilterPanels panels{
      packedX.data(), normX.data(), panelsX, packedDB.data(), normDB.data(), zeros.data(),
      zeros.data(),   dimension,    1e-15,   1e-15,           0.0,           thresholds.data(),
      nullptr,        nullptr};
  const double seconds = timed(5, [&] { kernel.run(panels, 0, panelsDB); });
  return 96.0 * 4096.0 * dimension / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  int allThreads = quorlex::processThreadCount();
  int runs = 3;
  for (int a = 1; a + 1 < argc; a += 2) {
    if (std::strcmp(argv[a], "--only") == 0) only = argv[a + 1];
    if (std::strcmp(argv[a], "--threads") == 0) allThreads = std::atoi(argv[a + 1]);
    if (std::strcmp(argv[a], "--runs") == 0) runs = std::atoi(argv[a + 1]);
  }
  const std::vector<quorlex::FilterKernel> kernels = quorlex::supportedFilterKernels();
  if (kernels.empty()) {
    std::printf("no filter kernel on this processor\n");
    return 0;
  }
  const quorlex::FilterKernel& filter = kernels.front();
  const double hz = cyclesPerSecond();
  std::printf("product filter, kernel %s, %d threads for \"all\"; clock about %.2f GHz\n",
              filter.name, allThreads, hz * 1e-9);
  std::printf("(a shared machine: multi-core figures are low while others run; filter medians "
              "of %d, scans one run each)\n\n", runs);
  for (const quorlex::FilterKernel& k : kernels) {
    if (std::strcmp(k.name, "sse2") == 0) continue;
    const double perCycle = kernelTermsPerSecond(k, 256) / hz;
    const double peak = 2 * (std::strcmp(k.name, "avx512") == 0 ? 8 : 4);
    std::printf("kernel %s, rows of 256: %.3f cycles per term (%.1f terms per cycle; peak of two "
                "FMA units %.0f: %.0f%%)\n", k.name, 1.0 / perCycle, perCycle, peak,
                100.0 * perCycle / peak);
  }
  std::printf("\n");
  const Workload workloads[] = {
      make("leave-one-out 20000 z-normalized walks len300", 0, 20000, 300, 0, true, 3.1, 0.76),
      make("leave-one-out 20000 uniform len128, raw", 0, 20000, 128, 1, false, 1.75, 0.72),
      make("2000 queries against 100000 uniform len64", 2000, 100000, 64, 1, false, 0.55, 0.44),
      make("1000 queries against 50000 Gaussian len960", 1000, 50000, 960, 2, false, 1.17, 0.43),
      make("leave-one-out 100000 uniform len8", 0, 100000, 8, 1, false, 15.3, 11.3),
  };
  std::printf("%-46s %8s %8s %8s %8s %8s %8s %7s %7s %6s %s\n", "seconds", "filt 1", "filt all",
              "noEA 1", "noEA all", "EA 1", "EA all", "faiss1", "faissB", "cand", "same");
  for (const Workload& w : workloads) {
    if (!only.empty() && w.name.find(only) == std::string::npos) continue;
    const std::size_t size = static_cast<std::size_t>(w.rowsX) * 3;
    std::vector<double> outFilter(size), outScan(size), outAbandon(size);
    std::vector<std::uint32_t> literal(static_cast<std::size_t>(w.rowsX));
    quorlex::FilterOptions options;
    options.literalSums = literal.data();
    const quorlex::NeighbourKernel scan = quorlex::selectNeighbourKernel(w.rowsDB, w.dimension);
    double t[6];
    for (int threads = 0; threads < 2; ++threads) {
      quorlex::SplitOptions split;
      split.threads = threads == 0 ? 1 : allThreads;
      t[threads] = timed(runs, [&] {
        quorlex::findNearestNeighboursFiltered(filter, w.search(false), split,
                                               quorlex::StopCheck{}, outFilter.data(), options);
      });
      t[2 + threads] = secondsOf([&] {
        quorlex::findNearestNeighboursWith(scan, w.search(false), split, quorlex::StopCheck{},
                                           outScan.data());
      });
      t[4 + threads] = secondsOf([&] {
        quorlex::findNearestNeighboursWith(scan, w.search(true), split, quorlex::StopCheck{},
                                           outAbandon.data());
      });
    }
    double candidates = 0.0;
    for (const std::uint32_t c : literal) candidates += c;
    const bool same = std::memcmp(outFilter.data(), outScan.data(), size * sizeof(double)) == 0;
    std::printf("%-46s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %6.2f %s\n",
                w.name.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], w.faissOne, w.faissBest,
                candidates / w.rowsX, same ? "yes" : "NO");
    std::printf("%-46s %8s %8s %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f\n",
                "  ratios: time / filter's (same threads)", "", "", t[2] / t[0], t[3] / t[1],
                t[4] / t[0], t[5] / t[1], w.faissOne / t[0], w.faissBest / t[1]);
    std::fflush(stdout);
  }
  return 0;
}
