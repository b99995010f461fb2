// Benchmark of the nearest-pair scan: the reference, every fast kernel this
// machine runs, and the peers a user would pick instead (an Octave expression
// on OpenBLAS, FAISS's exact flat index), on the same prepared rows, one
// thread each. Prints medians, ratios and terms per nanosecond, and writes
// the ratios for the plot. Run it through bench/run.sh.
//
//   bench <work dir> <octave peer script> <faiss peer binary> [<octave module dir>]
// With "-" for both peers, only the reference and the kernels run. With the
// module's folder, the whole call through Octave is measured too. With
// --only <text> in front, only the workloads whose name holds <text> run
// (to compare kernels on one workload without the rest).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/row_set.h"
#include "bench/peer_run.h"

namespace {

using quorlex::NearestPairResult;
using quorlex::OwnedRowSet;
using quorlex_bench::PeerRun;
using quorlex_bench::runPeer;

struct Workload {
  const char* name;
  std::int32_t rowsX, rowsDB, dimension;
  bool windows;  // z-normalized random-walk windows, else uniform vectors as they are
  bool earlyAbandon;
  int referenceRuns;
};

const Workload kWorkloads[] = {
    {"motif 2000x5000 len128 EA", 2000, 5000, 128, true, true, 5},
    {"motif 2000x5000 len128 noEA", 2000, 5000, 128, true, false, 3},
    {"query 1x100000 len256 EA", 1, 100000, 256, true, true, 5},
    {"motif 500x20000 len512 EA", 500, 20000, 512, true, true, 3},
    {"uniform 2000x20000 dim64 EA", 2000, 20000, 64, false, true, 3},
    {"uniform 2000x20000 dim64 noEA", 2000, 20000, 64, false, false, 3},
};
constexpr int kFastRuns = 7;
constexpr int kPeerRuns = 3;

// Overlapping windows of one random walk, or uniform vectors in [0, 1).
OwnedRowSet makeRows(std::mt19937_64& rng, std::int32_t rows, std::int32_t dimension,
                     bool windows) {
  OwnedRowSet set(quorlex::allocRows(rows, dimension), rows);
  if (windows) {
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<double> walk(static_cast<std::size_t>(rows) + dimension);
    double level = 0.0;
    for (double& v : walk) v = level += step(rng);
    for (std::int32_t r = 0; r < rows; ++r) {
      std::copy(walk.begin() + r, walk.begin() + r + dimension, set.get()[r]);
    }
  } else {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t k = 0; k < dimension; ++k) set.get()[r][k] = uniform(rng);
  }
  return set;
}

// What the scans compare: windows z-normalized, uniform vectors as they are.
OwnedRowSet prepared(const OwnedRowSet& raw, std::int32_t rows, const Workload& w) {
  if (w.windows) return OwnedRowSet(quorlex::normalizedCopy(raw.get(), rows, w.dimension), rows);
  OwnedRowSet copy(quorlex::allocRows(rows, w.dimension), rows);
  for (std::int32_t r = 0; r < rows; ++r)
    std::copy(raw.get()[r], raw.get()[r] + w.dimension, copy.get()[r]);
  return copy;
}

// Rows as one row-major block of doubles, for the peers.
void writeRows(const std::string& path, const OwnedRowSet& set, std::int32_t rows,
               std::int32_t dimension) {
  std::ofstream out(path, std::ios::binary);
  for (std::int32_t r = 0; r < rows; ++r)
    out.write(reinterpret_cast<const char*>(set.get()[r]),
              static_cast<std::streamsize>(dimension) * sizeof(double));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timed {
  double ms;  // median
  NearestPairResult result;
};

Timed timeScan(quorlex::ScanFunction scan, const Workload& w, const OwnedRowSet& X,
               const OwnedRowSet& DB, int runs) {
  std::vector<double> times;
  NearestPairResult result{};
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    result = scan(X.get(), w.rowsX, -1.0, DB.get(), w.rowsDB, w.dimension, w.earlyAbandon,
                  quorlex::StopCheck{});
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return {median(times), result};
}

std::string cpuModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

std::string fmt(const char* format, double v) {
  char s[64];
  std::snprintf(s, sizeof s, format, v);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  if (argc > 2 && std::string(argv[1]) == "--only") {
    only = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: bench [--only <text>] <work dir> <octave peer script> "
                 "<faiss peer binary> [<octave module dir>]\n");
    return 2;
  }
  const std::string work = argv[1], octavePeer = argv[2], faissPeer = argv[3];
  const std::string moduleDir = argc == 5 ? argv[4] : "";
  const std::vector<quorlex::ScanKernel> kernels = quorlex::supportedScanKernels();
  if (kernels.empty()) {
    std::fprintf(stderr, "no fast kernel on this machine\n");
    return 1;
  }
  const quorlex::ScanKernel fast = kernels.front();
  // One thread for every peer; a BLAS tuning inherited from the environment
  // is dropped for the peer's own command only.
  const std::string peerEnv =
      "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 ";

  std::printf("CPU: %s; %u cores (every figure on one thread)\n", cpuModel().c_str(),
              std::thread::hardware_concurrency());
  std::printf("fast kernel: %s (picked at run time; others here:", fast.name);
  for (const auto& k : kernels) std::printf(" %s", k.name);
  std::printf(")\nmedians of %d (fast) and 3-5 (reference, peers) runs, scan on prepared rows\n\n",
              kFastRuns);

  std::ofstream plot(work + "/ratios.dat");
  plot << "# workload reference/fast octave/fast faiss/fast\n";
  std::string table;
  std::map<std::string, PeerRun> wholeCall;  // "quorlex" and "expression", first workload
  std::mt19937_64 rng(20261222);
  bool first = true;
  for (const Workload& w : kWorkloads) {
    // Made before the filter, so each workload's rows are those of a full run.
    const OwnedRowSet rawX = makeRows(rng, w.rowsX, w.dimension, w.windows);
    const OwnedRowSet rawDB = makeRows(rng, w.rowsDB, w.dimension, w.windows);
    if (std::string(w.name).find(only) == std::string::npos) continue;
    std::printf("%s\n", w.name);
    std::fflush(stdout);
    const OwnedRowSet X = prepared(rawX, w.rowsX, w);
    const OwnedRowSet DB = prepared(rawDB, w.rowsDB, w);
    const Timed ref = timeScan(quorlex::scanNearestPairReference, w, X, DB, w.referenceRuns);
    const Timed fastRun = timeScan(fast.scan, w, X, DB, kFastRuns);
    const bool same = fastRun.result.posX == ref.result.posX &&
                      fastRun.result.posDB == ref.result.posDB &&
                      fastRun.result.dist == ref.result.dist &&
                      fastRun.result.operations == ref.result.operations;
    for (std::size_t k = 1; k < kernels.size(); ++k) {
      const Timed other = timeScan(kernels[k].scan, w, X, DB, 3);
      std::printf("    %s kernel: %.1f ms\n", kernels[k].name, other.ms);
    }

    PeerRun octave, faiss;
    const std::string xFile = work + "/X.bin", dbFile = work + "/DB.bin";
    if (octavePeer != "-") {
    writeRows(xFile, X, w.rowsX, w.dimension);
    writeRows(dbFile, DB, w.rowsDB, w.dimension);
    const std::string shape = std::to_string(w.rowsX) + " " + std::to_string(w.rowsDB) + " " +
                              std::to_string(w.dimension) + " " + std::to_string(kPeerRuns);
    octave =
        runPeer(peerEnv + "OPENBLAS_VERBOSE=2 octave-cli --norc --no-window-system -q " +
                    octavePeer + " " + xFile + " " + dbFile + " " + shape,
                first)["result"];
    faiss = runPeer(peerEnv + faissPeer + " " + xFile + " " + dbFile + " " + shape, first)["result"];
    if (&w == &kWorkloads[0] && !moduleDir.empty()) {
      writeRows(xFile, rawX, w.rowsX, w.dimension);
      writeRows(dbFile, rawDB, w.rowsDB, w.dimension);
      wholeCall = runPeer(peerEnv + "octave-cli --norc --no-window-system -q bench/octave_whole_call.m " +
                              moduleDir + " " + xFile + " " + dbFile + " " + shape,
                          false);
    }
    first = false;
    }

    auto samePair = [&](const PeerRun& p) {
      if (!p.ran) return "-";
      return p.a == ref.result.posX && p.b == ref.result.posDB ? "yes" : "no";
    };
    const double refNs = ref.ms * 1e6, fastNs = fastRun.ms * 1e6;
    char row[512];
    std::snprintf(row, sizeof row,
                  "%-30s %9.1f %8.1f %7.2fx %6.2f %6.2f %9s %7s %8s %7s  %-4s %-4s %-4s\n", w.name,
                  ref.ms, fastRun.ms, ref.ms / fastRun.ms, ref.result.operations / refNs,
                  fastRun.result.operations / fastNs,
                  octave.ran ? fmt("%.1f", octave.ms).c_str() : "-",
                  octave.ran ? fmt("%.2fx", octave.ms / fastRun.ms).c_str() : "-",
                  faiss.ran ? fmt("%.1f", faiss.ms).c_str() : "-",
                  faiss.ran ? fmt("%.2fx", faiss.ms / fastRun.ms).c_str() : "-",
                  same ? "yes" : "NO", samePair(octave), samePair(faiss));
    table += row;
    plot << '"' << w.name << "\" " << ref.ms / fastRun.ms << ' '
         << (octave.ran ? octave.ms / fastRun.ms : 0) << ' '
         << (faiss.ran ? faiss.ms / fastRun.ms : 0) << '\n';
    std::printf("    pair (%.0f, %.0f), dist %.17g, operations %.0f\n", ref.result.posX,
                ref.result.posDB, ref.result.dist, ref.result.operations);
  }
  std::printf(
      "\n%-30s %9s %8s %8s %6s %6s %9s %7s %8s %7s  %-14s\n"
      "%-30s %9s %8s %8s %6s %6s %9s %7s %8s %7s  %-14s\n%s",
      "workload", "reference", "fast", "ref/fast", "terms/", "ns", "octave", "oct/", "faiss",
      "faiss/", "same result:", "", "ms", "ms", "", "ref", "fast", "ms", "fast", "ms", "fast",
      "fast oct faiss", table.c_str());
  const PeerRun module = wholeCall["quorlex"], expression = wholeCall["expression"];
  if (module.ran && expression.ran)
    std::printf(
        "\nwhole call in Octave on %s, raw windows (each normalizes them itself):\n"
        "  quorlex(X, DB, -1, 0, 0): %.1f ms, pair (%.0f, %.0f)\n"
        "  normalization + expression: %.1f ms, pair (%.0f, %.0f)\n"
        "  expression / quorlex: %.2fx\n",
        kWorkloads[0].name, module.ms, module.a, module.b, expression.ms,
        expression.a, expression.b, expression.ms / module.ms);
  return 0;
}
