// FAISS's exact flat L2 index as a peer: each X row's nearest DB row, then the
// minimum over them. FAISS works in single precision, so the rows are
// converted to float first (not timed, nor is filling the index).
//   faiss_peer X.bin DB.bin rowsX rowsDB dimension runs [labels.bin]
// Prints "result <median ms> <posX> <posDB>" (0-based); with labels.bin,
// also writes each X row's nearest DB row there (0-based, as doubles).
//   faiss_peer --leave-one-out D.bin rows dimension runs labels.bin
// Each row's nearest other row: the rows searched against themselves with
// k = 2, the row itself dropped from its two (the first of them when the row
// is in neither, which single precision allows when rows tie). Writes the
// 0-based neighbours as doubles to labels.bin and prints
// "leave-one-out <median ms> <rows without themselves in their two> <threads>".
#include <faiss/IndexFlat.h>
#include <faiss/utils/utils.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
bool writeLabels(const char* path, const std::vector<double>& labels) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(labels.data()),
            static_cast<std::streamsize>(labels.size() * sizeof(double)));
  return static_cast<bool>(out);
}

std::vector<float> readRows(const char* path, long rows, long dimension) {
  std::vector<double> values(static_cast<std::size_t>(rows * dimension));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(double)));
  return std::vector<float>(values.begin(), values.end());
}

double medianOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int leaveOneOut(char** argv) {
  const long rows = std::atol(argv[3]), dimension = std::atol(argv[4]), runs = std::atol(argv[5]);
  const std::vector<float> d = readRows(argv[2], rows, dimension);
  faiss::IndexFlatL2 index(static_cast<int>(dimension));
  index.add(rows, d.data());
  std::vector<float> distances(static_cast<std::size_t>(2 * rows));
  std::vector<faiss::Index::idx_t> labels(static_cast<std::size_t>(2 * rows));
  std::vector<double> nearest(static_cast<std::size_t>(rows));
  std::vector<double> times;
  long withoutSelf = 0;
  for (long r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    index.search(rows, d.data(), 2, distances.data(), labels.data());
    withoutSelf = 0;
    for (long i = 0; i < rows; ++i) {
      const faiss::Index::idx_t first = labels[2 * i], second = labels[2 * i + 1];
      withoutSelf += first != i && second != i;
      nearest[i] = static_cast<double>(first == i ? second : first);
    }
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("leave-one-out %.3f %ld %d\n", medianOf(times), withoutSelf, omp_get_max_threads());
  return writeLabels(argv[6], nearest) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::printf("FAISS IndexFlatL2, float32, options: %s\n", faiss::get_compile_options().c_str());
  if (argc == 7 && std::string(argv[1]) == "--leave-one-out") return leaveOneOut(argv);
  if (argc != 7 && argc != 8) return 2;
  const long rowsX = std::atol(argv[3]), rowsDB = std::atol(argv[4]);
  const long dimension = std::atol(argv[5]), runs = std::atol(argv[6]);
  const std::vector<float> x = readRows(argv[1], rowsX, dimension);
  const std::vector<float> db = readRows(argv[2], rowsDB, dimension);

  faiss::IndexFlatL2 index(static_cast<int>(dimension));
  index.add(rowsDB, db.data());
  std::vector<float> distances(static_cast<std::size_t>(rowsX));
  std::vector<faiss::Index::idx_t> labels(static_cast<std::size_t>(rowsX));
  std::vector<double> times;
  long posX = 0;
  for (long r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    index.search(rowsX, x.data(), 1, distances.data(), labels.data());
    posX = std::min_element(distances.begin(), distances.end()) - distances.begin();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("result %.3f %ld %ld\n", medianOf(times), posX,
              static_cast<long>(labels[static_cast<std::size_t>(posX)]));
  const std::vector<double> nearest(labels.begin(), labels.end());
  return argc == 7 || writeLabels(argv[7], nearest) ? 0 : 1;
}
