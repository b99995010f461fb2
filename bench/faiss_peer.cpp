// FAISS's exact flat L2 index as a peer: each X row's nearest DB row, then the
// minimum over them. FAISS works in single precision, so the rows are
// converted to float first (not timed, nor is filling the index).
//   faiss_peer X.bin DB.bin rowsX rowsDB dimension runs
// Prints "result <median ms> <posX> <posDB>" (0-based).
#include <faiss/IndexFlat.h>
#include <faiss/utils/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {
std::vector<float> readRows(const char* path, long rows, long dimension) {
  std::vector<double> values(static_cast<std::size_t>(rows * dimension));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(double)));
  return std::vector<float>(values.begin(), values.end());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const long rowsX = std::atol(argv[3]), rowsDB = std::atol(argv[4]);
  const long dimension = std::atol(argv[5]), runs = std::atol(argv[6]);
  const std::vector<float> x = readRows(argv[1], rowsX, dimension);
  const std::vector<float> db = readRows(argv[2], rowsDB, dimension);
  std::printf("FAISS IndexFlatL2, float32, options: %s\n", faiss::get_compile_options().c_str());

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
  std::sort(times.begin(), times.end());
  std::printf("result %.3f %ld %ld\n", times[times.size() / 2], posX,
              static_cast<long>(labels[static_cast<std::size_t>(posX)]));
  return 0;
}
