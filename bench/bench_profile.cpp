// Benchmark of the matrix profile. First the pass alone: a self-join's
// seconds and cycles per pair (the distinct pairs outside the zone) on one
// thread and on every thread the process may run on, against the peak that
// the diagonal update allows. Then findMatrixProfile against
// findNearestNeighbours on the
// window matrix (timed on a sample of rows and scaled up, checked bit for bit
// against the profile on those rows), with the literal sums per window; then
// on the random walk, k = 1 and k = 10 each alone and with the left and
// right profiles, side by side against k = 1 alone. Prints medians of a few
// runs and ratios.
//
//   bench_profile [--runs <n>] [--long] [--pass] [--lanes <8|4|2|1>]
//
// --long adds a random walk of 2^20 values, windows of 256, to the pass's
// table (on one thread timed on a band of rows and scaled); --pass prints
// that table only; --lanes runs that table's pass on those lanes (the widest
// this processor runs by default).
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

#include "core/matrix_profile.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"
#include "bench/timing.h"

namespace {

using quorlex_bench::median;
using quorlex_bench::secondsOf;
using Results = std::vector<std::vector<double>>;  // P, L, R

struct Workload {
  std::string name;
  std::vector<double> series;
  std::int32_t window;
};

// A random walk of `values` steps of N(0, 1).
std::vector<double> randomWalk(std::mt19937_64& rng, std::int32_t values) {
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> series;
  double v = 0.0;
  for (std::int32_t k = 0; k < values; ++k) series.push_back(v += step(rng));
  return series;
}

std::vector<Workload> workloads() {
  std::mt19937_64 rng(2026);
  Workload walk{"random walk, 20000 windows of 128", randomWalk(rng, 20000 + 127), 128};
  Workload noise{"uniform noise, 2^17 values, windows of 50", {}, 50};
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int k = 0; k < (1 << 17); ++k) noise.series.push_back(uniform(rng));
  return {walk, noise};
}

Workload longWalk() {
  std::mt19937_64 rng(2027);
  return {"random walk, 2^20 values, windows of 256", randomWalk(rng, 1 << 20), 256};
}

// The distinct pairs of a self-join of `windows` outside a zone of `zone`:
// those (i, j) with j - i > zone.
double selfJoinPairs(std::int32_t windows, std::int64_t zone) {
  const double outside = static_cast<double>(windows) - static_cast<double>(zone) - 1.0;
  return outside > 0.0 ? outside * (outside + 1.0) / 2.0 : 0.0;
}

// The peak this table holds the pass against: the diagonal update alone, two
// multiplies and two additions a pair (every pair needs them), on four pipes
// of four doubles a cycle, two multiplying and two adding, as this machine's
// processor has them (it takes an eight-lane vector in two halves): eight
// multiplies and eight additions a cycle, four pairs.
constexpr double kPeakCyclesPerPair = 0.25;

// The self-join of `w`'s profile on `threads` threads, seconds per run
// (median of `runs`) and per distinct pair. With `band` > 0, rows
// [band, 2 band) against every window (an AB-join, no zone), scaled to the
// self-join's pairs.
void timePass(const Workload& w, int threads, int runs, std::int32_t band, int lanes, double hz) {
  const std::int32_t n = static_cast<std::int32_t>(w.series.size());
  const std::int32_t windows = n - w.window + 1;
  const std::int64_t zone = (w.window + 3) / 4;
  const double pairs = selfJoinPairs(windows, zone);
  const std::int32_t rows = band > 0 ? band : windows;
  const double* const rowSeries = w.series.data() + (band > 0 ? band : 0);
  const std::int32_t rowValues = rows + w.window - 1;
  const quorlex::ProfileSearch search{rowSeries, rowValues, w.series.data(), n, w.window,
                                      band == 0, zone, true, 1};
  std::vector<double> profile(2 * static_cast<std::size_t>(rows));
  quorlex::ProfileOptions options;
  options.lanes = lanes;
  std::vector<double> wall, processor;
  for (int r = 0; r < runs; ++r)
    wall.push_back(secondsOf([&] {
      processor.push_back(quorlex_bench::processorSecondsOf([&] {
        quorlex::findMatrixProfile(search, threads, quorlex::StopCheck(),
                                   {profile.data(), nullptr, nullptr}, options);
      }));
    }));
  const double scale = pairs / (band > 0 ? static_cast<double>(rows) * windows : pairs);
  const double cycles = median(processor) * scale * hz / pairs;
  std::printf("%-44s %8d %10.3f %10.3f %9.3f %12.2f %9.0f%%%s\n", w.name.c_str(), threads,
              median(wall) * scale, median(processor) * scale, median(wall) * scale / pairs * 1e9,
              cycles, 100.0 * kPeakCyclesPerPair / cycles, band > 0 ? "  (a band, scaled)" : "");
}


// One way of calling the profile: k places, with or without the sides.
struct Variant {
  const char* name;
  std::int64_t k;
  bool sides;
};

// The variants on `threads` threads, runs of each in turn; each row's
// seconds against the first variant's.
void compareVariants(const Workload& w, int threads, int runs) {
  const std::int32_t n = static_cast<std::int32_t>(w.series.size());
  const std::int32_t windows = n - w.window + 1;
  const std::int64_t zone = (w.window + 3) / 4;
  const Variant variants[] = {{"k 1, P alone", 1, false},
                              {"k 1, P with L and R", 1, true},
                              {"k 10, P alone", 10, false},
                              {"k 10, P with L and R", 10, true}};
  std::vector<Results> results;
  std::vector<std::vector<double>> times(4);
  std::vector<std::uint64_t> literal(4);
  for (const Variant& v : variants) {
    const std::size_t size = 2 * static_cast<std::size_t>(v.k) * static_cast<std::size_t>(windows);
    results.push_back(Results(v.sides ? 3 : 1, std::vector<double>(size)));
  }
  for (int r = 0; r < runs; ++r)
    for (std::size_t v = 0; v < 4; ++v) {
      const quorlex::ProfileSearch search{w.series.data(), n, w.series.data(), n, w.window,
                                          true, zone, true, variants[v].k};
      Results& out = results[v];
      quorlex::ProfileStats stats;
      quorlex::ProfileOptions options;
      options.stats = &stats;
      times[v].push_back(secondsOf([&] {
        quorlex::findMatrixProfile(search, threads, quorlex::StopCheck(),
                                   {out[0].data(), variants[v].sides ? out[1].data() : nullptr,
                                    variants[v].sides ? out[2].data() : nullptr},
                                   options);
      }));
      literal[v] = stats.literalEvaluations;
    }
  // The same P with the sides as without, and k = 10's first place k = 1's.
  bool same = results[0][0] == results[1][0] && results[2][0] == results[3][0];
  for (std::int32_t i = 0; i < windows; ++i)
    same = same && std::memcmp(&results[2][0][static_cast<std::size_t>(i)], &results[0][0][static_cast<std::size_t>(i)], 8) == 0 &&
           std::memcmp(&results[2][0][static_cast<std::size_t>(10 * windows + i)],
                       &results[0][0][static_cast<std::size_t>(windows + i)], 8) == 0;
  std::printf("%s, %d threads: k and the sides side by side (first place and P the same: %s)\n",
              w.name.c_str(), threads, same ? "yes" : "NO");
  std::printf("  %-24s %12s %14s %12s\n", "variant", "seconds", "/ k 1 alone", "literal/win");
  const double base = median(times[0]);
  for (std::size_t v = 0; v < 4; ++v)
    std::printf("  %-24s %12.3f %13.2fx %12.2f\n", variants[v].name, median(times[v]),
                median(times[v]) / base, static_cast<double>(literal[v]) / windows);
  std::printf("  L and R with P / P alone: %.2fx (k 1), %.2fx (k 10); k 10 / k 1, P alone: %.2fx\n",
              median(times[1]) / base, median(times[3]) / median(times[2]), median(times[2]) / base);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool withLong = false, passOnly = false;
  int lanes = 0;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) runs = std::max(1, std::atoi(argv[a + 1]));
    if (std::strcmp(argv[a], "--long") == 0) withLong = true;
    if (std::strcmp(argv[a], "--pass") == 0) passOnly = true;
    if (std::strcmp(argv[a], "--lanes") == 0 && a + 1 < argc) lanes = std::atoi(argv[a + 1]);
  }
  const int all = quorlex::processThreadCount();
  const double hz = quorlex_bench::cyclesPerSecond();
  std::printf("matrix profile, medians of %d runs; %d threads for 'all'; clock about %.2f GHz; "
              "the pass on %s lanes\n", runs, all, hz * 1e-9,
              lanes == 0 ? "the widest" : std::to_string(lanes).c_str());
  std::printf("the pass, k = 1, P alone: wall and processor seconds (every thread's), cycles per "
              "distinct pair outside the zone\nfrom the processor seconds (core cycles); peak assumed "
              "%.2f cycles a pair "
              "(the update's 2 multiplies and 2 additions a pair on 2 multiply and 2 add pipes "
              "of 4 doubles)\n", kPeakCyclesPerPair);
  std::printf("%-44s %8s %10s %10s %9s %12s %10s\n", "workload", "threads", "seconds", "cpu s",
              "ns/pair", "cycles/pair", "of peak");
  std::vector<Workload> passed = workloads();
  if (withLong) passed.push_back(longWalk());
  for (const Workload& w : passed)
    for (const int threads : {1, all}) {
      // One thread on the long walk would take minutes: 16384 of its rows.
      const bool band = threads == 1 && w.series.size() > (1u << 18);
      timePass(w, threads, band ? 1 : runs, band ? 16384 : 0, lanes, hz);
    }
  if (passOnly) return 0;
  std::printf("\n");
  std::printf("%-44s %8s %12s %12s %10s %12s\n", "workload", "threads", "quorlex_mp s",
              "nn on W s", "nn / mp", "literal/win");
  for (const Workload& w : workloads()) {
    const std::int32_t n = static_cast<std::int32_t>(w.series.size());
    const std::int32_t windows = n - w.window + 1;
    const std::int64_t zone = (w.window + 3) / 4;
    const quorlex::ProfileSearch search{w.series.data(), n, w.series.data(), n, w.window,
                                        true, zone, true, 1};
    // The window matrix of a sample of rows (X) and of every window (DB).
    const std::int32_t sample = std::min<std::int32_t>(windows, 2000);
    std::vector<double> X(static_cast<std::size_t>(sample) * w.window);
    std::vector<double> DB(static_cast<std::size_t>(windows) * w.window);
    for (std::int32_t k = 0; k < w.window; ++k) {
      for (std::int32_t i = 0; i < windows; ++i)
        DB[static_cast<std::size_t>(k) * windows + i] = w.series[static_cast<std::size_t>(i + k)];
      for (std::int32_t i = 0; i < sample; ++i)
        X[static_cast<std::size_t>(k) * sample + i] = w.series[static_cast<std::size_t>(i + k)];
    }
    std::vector<double> from(static_cast<std::size_t>(sample)), to(from.size());
    for (std::int32_t i = 0; i < sample; ++i) {
      from[static_cast<std::size_t>(i)] = static_cast<double>(i - zone);
      to[static_cast<std::size_t>(i)] = static_cast<double>(i + zone + 1);
    }
    const quorlex::NeighbourSearch neighbours{X.data(), sample, DB.data(), windows, w.window,
                                              from.data(), true, to.data(), true, true, true};
    for (const int threads : {1, all}) {
      std::vector<double> profile(2 * static_cast<std::size_t>(windows));
      std::vector<double> nn(3 * static_cast<std::size_t>(sample));
      quorlex::ProfileStats stats;
      quorlex::ProfileOptions options;
      options.stats = &stats;
      std::vector<double> mp, sampled;
      for (int r = 0; r < runs; ++r) {
        mp.push_back(secondsOf([&] {
          quorlex::findMatrixProfile(search, threads, quorlex::StopCheck(),
                                     {profile.data(), nullptr, nullptr}, options);
        }));
        sampled.push_back(secondsOf([&] {
          quorlex::findNearestNeighbours(neighbours, threads, quorlex::StopCheck(), nn.data());
        }));
      }
      for (std::int32_t i = 0; i < sample; ++i)
        if (std::memcmp(&nn[static_cast<std::size_t>(i)], &profile[static_cast<std::size_t>(i)], 8) != 0 ||
            std::memcmp(&nn[static_cast<std::size_t>(sample + i)],
                        &profile[static_cast<std::size_t>(windows + i)], 8) != 0) {
          std::printf("MISMATCH at window %d\n", i);
          return 1;
        }
      const double mpSeconds = median(mp);
      const double nnSeconds = median(sampled) * windows / sample;
      std::printf("%-44s %8d %12.3f %12.3f %10.1f %12.2f\n", w.name.c_str(), threads, mpSeconds,
                  nnSeconds, nnSeconds / mpSeconds,
                  static_cast<double>(stats.literalEvaluations) / windows);
    }
  }
  std::printf("(nn on W: findNearestNeighbours on the window matrix, timed on the first 2000 "
              "windows and scaled to all; its rows equal the profile's bit for bit)\n");
  const Workload walk = workloads().front();
  for (const int threads : {1, all}) compareVariants(walk, threads, runs);
  return 0;
}
