// Benchmark of the product filter against the scans and the peers, in one
// run on the same rows: quorlex_nn's search without early abandoning on the
// filter (its fastest kernel) and on the scan, and with early abandoning
// (the scan), on one thread and on all; FAISS's flat index (single
// precision, a process of its own per thread count: 1, 2, 4, 8 and all) and
// the Octave expression (octave-cli, OpenBLAS on one thread and on all), on
// the rows written once to binary files; the literal sums per row of the
// filter; the filter's bits against both scans; the rows whose nearest
// neighbour a peer got wrong; and the kernels' cycles per term against the
// processor's peak. Prints one table, workloads as columns.
//
//   bench_filter [--only <text>] [--threads <n>] [--runs <n>] [--scale <f>]
//                <work dir> <faiss_peer> <octave_peer.m>
// --runs: medians of that many runs of the filter and of each peer (default
// 3; each scan runs once, the slowest take tens of seconds); --scale: every
// row count times <f>, for a quick look (default 1); --threads: "all"
// (default: every core this process may run on); --only: the workloads
// whose name holds <text>.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/peer_run.h"
#include "bench/timing.h"
#include "core/filter/product_filter.h"
#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"

namespace {

using quorlex_bench::cyclesPerSecond;
using quorlex::NeighbourSearch;
using quorlex_bench::median;
using quorlex_bench::PeerRun;
using quorlex_bench::runPeer;
using quorlex_bench::secondsOf;

// Octave's expression gets at most this many pairs (the first rows of X):
// it takes about as long per row on every row.
constexpr double kOctavePairs = 1e8;

// A search with its storage, column by column; X is DB when leave-one-out.
struct Workload {
  std::string name;
  std::int32_t rowsX = 0, rowsDB = 0, dimension = 0;
  std::vector<double> X, DB;
  bool leaveOneOut = false, tonormalize = false;
  std::vector<double> from, to;

  const std::vector<double>& queries() const { return leaveOneOut ? DB : X; }

  NeighbourSearch search(bool earlyAbandon) const {
    return NeighbourSearch{queries().data(), rowsX,       DB.data(),    rowsDB,       dimension,
                           from.data(),      leaveOneOut, to.data(),    leaveOneOut,  earlyAbandon,
                           tonormalize,      1};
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

std::int32_t scaled(std::int32_t rows, double scale) {
  return std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(rows * scale)));
}

Workload make(const char* name, std::int32_t rowsX, std::int32_t rowsDB, std::int32_t dimension,
              int kind, bool tonormalize, double scale) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(dimension) * 7919 + rowsDB);
  Workload w;
  w.name = name;
  w.leaveOneOut = rowsX == 0;
  w.rowsDB = scaled(rowsDB, scale);
  w.rowsX = w.leaveOneOut ? w.rowsDB : scaled(rowsX, scale);
  w.dimension = dimension;
  w.tonormalize = tonormalize;
  w.DB = generated(w.rowsDB, dimension, kind, rng);
  if (!w.leaveOneOut) w.X = generated(w.rowsX, dimension, kind, rng);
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

// The first `rows` rows of a column-by-column matrix of `allRows`, one row
// after the other as the peers read them; z-normalized (mean, sample
// standard deviation) when the search normalizes, so that the peers search
// the rows quorlex_nn compares.
void writeRows(const std::string& path, const std::vector<double>& columns, std::int32_t allRows,
               std::int32_t rows, std::int32_t dimension, bool normalize) {
  std::vector<double> out(static_cast<std::size_t>(rows) * dimension);
  for (std::int32_t r = 0; r < rows; ++r) {
    double* row = &out[static_cast<std::size_t>(r) * dimension];
    for (std::int32_t k = 0; k < dimension; ++k)
      row[k] = columns[static_cast<std::size_t>(k) * allRows + r];
    if (!normalize) continue;
    double mean = 0.0, squares = 0.0;
    for (std::int32_t k = 0; k < dimension; ++k) mean += row[k];
    mean /= dimension;
    for (std::int32_t k = 0; k < dimension; ++k) squares += (row[k] - mean) * (row[k] - mean);
    const double deviation = std::sqrt(squares / (dimension - 1));
    for (std::int32_t k = 0; k < dimension; ++k) row[k] = (row[k] - mean) / deviation;
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()),
             static_cast<std::streamsize>(out.size() * sizeof(double)));
}

// "same bits", or the first place (row by row) where the first `columns`
// columns of two rows-by-3 results differ.
std::string firstDifference(const std::vector<double>& a, const std::vector<double>& b,
                            std::int32_t rows, int columns) {
  static const char* const names[] = {"posDB", "dist", "operations"};
  for (std::int32_t i = 0; i < rows; ++i)
    for (int c = 0; c < columns; ++c) {
      const std::size_t at = static_cast<std::size_t>(c) * rows + i;
      if (std::memcmp(&a[at], &b[at], sizeof(double)) == 0) continue;
      char text[160];
      std::snprintf(text, sizeof text, "row %d, %s: %.17g against %.17g", i, names[c], a[at],
                    b[at]);
      return text;
    }
  return "same bits";
}

// How many of the first `rows` rows a peer's labels file (0-based rows as
// doubles) gives another nearest row than quorlex's exact posDB; -1 when the
// file is short.
long rowsNotExact(const std::string& path, const std::vector<double>& exact, std::int32_t rows) {
  std::vector<double> labels(static_cast<std::size_t>(rows));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(labels.data()),
          static_cast<std::streamsize>(labels.size() * sizeof(double)));
  if (!in) return -1;
  long differing = 0;
  for (std::int32_t i = 0; i < rows; ++i) differing += labels[i] != exact[i];
  return differing;
}

// A peer's environment: its thread count for OpenMP and OpenBLAS, and
// nothing of the caller's OpenBLAS tuning.
std::string peerEnvironment(int threads) {
  const std::string n = std::to_string(threads);
  return "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=" + n +
         " OMP_NUM_THREADS=" + n + " ";
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string seconds(const PeerRun& run, double scale = 1.0) {
  return run.ran ? format("%.3f", run.ms * 1e-3 * scale) : "failed";
}

// A peer's time (times `scale`) over quorlex_nn's.
std::string ratio(const PeerRun& run, double scale, double quorlexSeconds) {
  return run.ran ? format("%.2fx", run.ms * 1e-3 * scale / quorlexSeconds) : "-";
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
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> packedX(static_cast<std::size_t>(panelsX) * kernel.tileRows * dimension);
  std::vector<float> packedDB(static_cast<std::size_t>(panelsDB) * kernel.tileColumns * dimension);
  for (float& v : packedX) v = uniform(rng);
  for (float& v : packedDB) v = uniform(rng);
  const std::vector<double> normX(96, 1.0), normDB(4096, 1.0), zeros(4096, 0.0),
      thresholds(96, NAN);
  const quorlex::FilterPanels panels{
      packedX.data(), normX.data(), panelsX, packedDB.data(), normDB.data(), zeros.data(),
      zeros.data(),   dimension,    1e-15,   1e-15,           0.0,           thresholds.data(),
      nullptr,        nullptr};
  const double seconds = timed(5, [&] { kernel.run(panels, 0, panelsDB); });
  return 96.0 * 4096.0 * dimension / seconds;
}

// What every workload shares: the peers, the thread counts, the runs.
struct Setup {
  std::string work, faissPeer, octavePeer;
  const quorlex::FilterKernel* filter;
  int allThreads, runs;
  std::vector<int> faissThreads;  // 1, 2, 4, 8 below allThreads, then allThreads
};

// One workload's column of the table: (row name, value) in the table's order.
using Column = std::vector<std::pair<std::string, std::string>>;

// The load average over the last minute, 5 and 15 minutes, as the system says.
std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string threadsName(int threads) {
  return std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

Column measure(const Workload& w, const Setup& setup, bool showPeers,
               std::vector<std::string>& notes) {
  Column column;
  auto add = [&](const std::string& name, const std::string& value) {
    column.emplace_back(name, value);
  };
  const std::size_t size = static_cast<std::size_t>(w.rowsX) * 3;
  std::vector<double> outFilter(size), outScan(size), outAbandon(size);
  std::vector<std::uint32_t> literal(static_cast<std::size_t>(w.rowsX));
  quorlex::FilterOptions options;
  options.literalSums = literal.data();
  const quorlex::NeighbourKernel scan = quorlex::selectNeighbourKernel(w.rowsDB, w.dimension);
  const int threadCounts[2] = {1, setup.allThreads};
  double filterSeconds[2], scanSeconds[2], abandonSeconds[2];
  for (int t = 0; t < 2; ++t) {
    quorlex::SplitOptions split;
    split.threads = threadCounts[t];
    filterSeconds[t] = timed(setup.runs, [&] {
      quorlex::findNearestNeighboursFiltered(*setup.filter, w.search(false), split,
                                             quorlex::StopCheck{}, outFilter.data(), options);
    });
    scanSeconds[t] = secondsOf([&] {
      quorlex::findNearestNeighboursWith(scan, w.search(false), split, quorlex::StopCheck{},
                                         outScan.data());
    });
    abandonSeconds[t] = secondsOf([&] {
      quorlex::findNearestNeighboursWith(scan, w.search(true), split, quorlex::StopCheck{},
                                         outAbandon.data());
    });
  }
  // What quorlex_nn runs without early abandoning on that many threads.
  bool onFilter[2];
  double quorlexSeconds[2];
  for (int t = 0; t < 2; ++t) {
    onFilter[t] = quorlex::selectFilterKernel(w.rowsDB, w.dimension) != nullptr;
    quorlexSeconds[t] = onFilter[t] ? filterSeconds[t] : scanSeconds[t];
  }
  for (int t = 0; t < 2; ++t)
    add("filter (EA off), " + threadsName(threadCounts[t]), format("%.3f", filterSeconds[t]));
  for (int t = 0; t < 2; ++t)
    add("scan, EA off, " + threadsName(threadCounts[t]), format("%.3f", scanSeconds[t]));
  for (int t = 0; t < 2; ++t)
    add("scan, EA on, " + threadsName(threadCounts[t]), format("%.3f", abandonSeconds[t]));
  add("quorlex_nn EA off runs, 1 / all",
      std::string(onFilter[0] ? "filter" : "scan") + "/" + (onFilter[1] ? "filter" : "scan"));
  double literalSums = 0.0;
  for (const std::uint32_t c : literal) literalSums += c;
  add("literal sums per row (filter)", format("%.2f", literalSums / w.rowsX));
  const std::string againstScan = firstDifference(outFilter, outScan, w.rowsX, 3);
  const std::string againstAbandon = firstDifference(outFilter, outAbandon, w.rowsX, 2);
  add("bits: filter vs scan EA off", againstScan == "same bits" ? againstScan : "DIFFER, below");
  add("bits: filter vs EA on (pos, dist)",
      againstAbandon == "same bits" ? againstAbandon : "DIFFER, below");
  if (againstScan != "same bits")
    notes.push_back(w.name + ": filter against the scan, EA off: " + againstScan);
  if (againstAbandon != "same bits")
    notes.push_back(w.name + ": filter against the scan, EA on: " + againstAbandon);

  // The peers read the same rows, written once.
  const std::string dbFile = setup.work + "/DB.bin", labels = setup.work + "/labels.bin";
  const std::string xFile = w.leaveOneOut ? dbFile : setup.work + "/X.bin";
  writeRows(dbFile, w.DB, w.rowsDB, w.rowsDB, w.dimension, w.tonormalize);
  if (!w.leaveOneOut) writeRows(xFile, w.X, w.rowsX, w.rowsX, w.dimension, w.tonormalize);
  const std::string dimensionRuns =
      " " + std::to_string(w.dimension) + " " + std::to_string(setup.runs) + " ";
  const std::string faissArguments =
      w.leaveOneOut ? " --leave-one-out " + dbFile + " " + std::to_string(w.rowsDB) +
                          dimensionRuns + labels
                    : " " + xFile + " " + dbFile + " " + std::to_string(w.rowsX) + " " +
                          std::to_string(w.rowsDB) + dimensionRuns + labels;
  const char* faissTag = w.leaveOneOut ? "leave-one-out" : "result";
  PeerRun best, faissOne;
  int bestThreads = 0;
  long faissWrong = -1;
  for (const int threads : setup.faissThreads) {
    const PeerRun run = runPeer(peerEnvironment(threads) + setup.faissPeer + faissArguments,
                                showPeers && threads == 1)[faissTag];
    add("FAISS, " + threadsName(threads), seconds(run));
    if (threads == 1) faissOne = run;
    if (threads == 1 && run.ran) faissWrong = rowsNotExact(labels, outFilter, w.rowsX);
    if (run.ran && (!best.ran || run.ms < best.ms)) {
      best = run;
      bestThreads = threads;
    }
  }
  add("FAISS at its best (threads)",
      best.ran ? seconds(best) + " (" + std::to_string(bestThreads) + ")" : "failed");
  add("  rows not the exact neighbour", faissWrong < 0 ? "-" : std::to_string(faissWrong));

  const std::int32_t sample = static_cast<std::int32_t>(
      std::min<double>(w.rowsX, std::max(1.0, std::floor(kOctavePairs / w.rowsDB))));
  const double toAllRows = static_cast<double>(w.rowsX) / sample;
  PeerRun octave[2];
  long octaveWrong = -1;
  for (int t = 0; t < 2; ++t) {
    octave[t] = runPeer(peerEnvironment(threadCounts[t]) +
                            "octave-cli --norc --no-window-system -q " + setup.octavePeer + " " +
                            xFile + " " + dbFile + " " + std::to_string(sample) + " " +
                            std::to_string(w.rowsDB) + dimensionRuns + labels +
                            (w.leaveOneOut ? " leave-one-out" : ""),
                        showPeers && t == 0)["rows"];
    add("Octave expression, " + threadsName(threadCounts[t]), seconds(octave[t], toAllRows));
    if (t == 0 && octave[t].ran) octaveWrong = rowsNotExact(labels, outFilter, sample);
  }
  add("  rows it ran on (times scaled)", sample == w.rowsX ? "all" : std::to_string(sample));
  add("  rows not the exact neighbour", octaveWrong < 0 ? "-" : std::to_string(octaveWrong));

  add("FAISS 1 / quorlex_nn 1", ratio(faissOne, 1.0, quorlexSeconds[0]));
  add("FAISS best / quorlex_nn all", ratio(best, 1.0, quorlexSeconds[1]));
  add("Octave 1 / quorlex_nn 1", ratio(octave[0], toAllRows, quorlexSeconds[0]));
  add("Octave all / quorlex_nn all", ratio(octave[1], toAllRows, quorlexSeconds[1]));
  return column;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  Setup setup{"", "", "", nullptr, quorlex::processThreadCount(), 3, {}};
  double scale = 1.0;
  std::vector<std::string> paths;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool valued = a + 1 < argc;
    if (arg == "--only" && valued) {
      only = argv[++a];
    } else if (arg == "--threads" && valued) {
      setup.allThreads = std::atoi(argv[++a]);
    } else if (arg == "--runs" && valued) {
      setup.runs = std::atoi(argv[++a]);
    } else if (arg == "--scale" && valued) {
      scale = std::atof(argv[++a]);
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 3 || setup.allThreads < 1 || setup.runs < 1 || !(scale > 0.0)) {
    std::fprintf(stderr, "usage: bench_filter [--only <text>] [--threads <n>] [--runs <n>] "
                         "[--scale <f>] <work dir> <faiss_peer> <octave_peer.m>\n");
    return 2;
  }
  setup.work = paths[0];
  setup.faissPeer = paths[1];
  setup.octavePeer = paths[2];
  for (const int threads : {1, 2, 4, 8})
    if (threads < setup.allThreads) setup.faissThreads.push_back(threads);
  setup.faissThreads.push_back(setup.allThreads);

  const std::vector<quorlex::FilterKernel> kernels = quorlex::supportedFilterKernels();
  if (kernels.empty()) {
    std::printf("no filter kernel on this processor\n");
    return 0;
  }
  setup.filter = &kernels.front();
  const double hz = cyclesPerSecond();
  std::printf("product filter, kernel %s, %d threads for \"all\"; clock about %.2f GHz\n",
              setup.filter->name, setup.allThreads, hz * 1e-9);
  for (const quorlex::FilterKernel& k : kernels) {
    if (std::strcmp(k.name, "sse2") == 0) continue;
    const double perCycle = kernelTermsPerSecond(k, 256) / hz;
    // Two FMA units, each a vector of floats a cycle.
    const double peak = 2 * (std::strcmp(k.name, "avx512") == 0 ? 16 : 8);
    std::printf("kernel %s, rows of 256: %.3f cycles per term (%.1f terms per cycle; peak of two "
                "FMA units %.0f: %.0f%%)\n", k.name, 1.0 / perCycle, perCycle, peak,
                100.0 * perCycle / peak);
  }

  struct Shape {
    const char* name;
    std::int32_t rowsX, rowsDB, dimension;  // rowsX 0: leave-one-out over DB
    int kind;                               // 0 random walks, 1 uniform, 2 Gaussian
    bool tonormalize;
  };
  const Shape shapes[] = {
      {"leave-one-out 20000 z-normalized walks len300", 0, 20000, 300, 0, true},
      {"leave-one-out 20000 uniform len128, raw", 0, 20000, 128, 1, false},
      {"2000 queries against 100000 uniform len64", 2000, 100000, 64, 1, false},
      {"1000 queries against 50000 Gaussian len960", 1000, 50000, 960, 2, false},
      {"leave-one-out 100000 uniform len8", 0, 100000, 8, 1, false},
  };
  std::printf("load average before: %s\n", loadAverage().c_str());
  const std::string scaleNote = scale == 1.0 ? "" : format(" (row counts times %g)", scale);
  std::printf("\nworkloads%s:\n", scaleNote.c_str());
  std::vector<std::string> headers;
  std::vector<Column> columns;
  std::vector<std::string> notes;
  for (const Shape& shape : shapes) {
    if (!only.empty() && std::string(shape.name).find(only) == std::string::npos) continue;
    const Workload w = make(shape.name, shape.rowsX, shape.rowsDB, shape.dimension, shape.kind,
                            shape.tonormalize, scale);
    headers.push_back("w" + std::to_string(&shape - shapes + 1));
    std::printf("  %s  %s (%d x %d rows)\n", headers.back().c_str(), shape.name, w.rowsX, w.rowsDB);
    if (columns.empty()) std::printf("  the peers, as they report themselves:\n");
    std::fflush(stdout);
    columns.push_back(measure(w, setup, columns.empty(), notes));
    std::fprintf(stderr, "bench_filter: %s done\n", headers.back().c_str());
  }
  if (columns.empty()) return 0;

  std::printf("load average after: %s\n", loadAverage().c_str());
  std::printf("\n%-36s", "seconds");
  for (const std::string& h : headers) std::printf(" %14s", h.c_str());
  std::printf("\n");
  for (std::size_t r = 0; r < columns.front().size(); ++r) {
    std::printf("%-36s", columns.front()[r].first.c_str());
    for (const Column& c : columns) std::printf(" %14s", c[r].second.c_str());
    std::printf("\n");
  }
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  std::printf(
      "\nTimes: quorlex, the whole search (copies, normalization, search): the filter the\n"
      "median of %d runs, each scan one run (the slowest take tens of seconds). \"quorlex_nn\n"
      "EA off runs\" names the engine quorlex_nn picks, whose time the ratios use. FAISS\n"
      "(IndexFlatL2, float32): the median of %d runs of its search alone (not reading, float\n"
      "conversion or the index fill), a process of its own per thread count (OMP_NUM_THREADS,\n"
      "OPENBLAS_NUM_THREADS); leave-one-out as k = 2 without the row itself. Octave: the\n"
      "median of %d runs of the expression sum(X.^2,2) + sum(DB.^2,2)' - 2*(X*DB') and each\n"
      "row's minimum (not reading), on blocks of X rows, OpenBLAS on 1 thread and on all;\n"
      "where a search has more than %.0g pairs, on its first rows of X, the times scaled to\n"
      "all rows. The peers read the same rows (z-normalized by the benchmark where quorlex_nn\n"
      "normalizes) from files written once. \"rows not the exact neighbour\": rows whose\n"
      "nearest row the peer gave is not quorlex_nn's. Ratios: the peer's time over\n"
      "quorlex_nn's; above 1, quorlex_nn is faster. On a shared machine the figures on many\n"
      "threads are low while others run.\n",
      setup.runs, setup.runs, setup.runs, kOctavePairs);
  return 0;
}
