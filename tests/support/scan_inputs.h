// Generated inputs for the fast kernels and their comparison with the
// reference scan, shared by the differential test and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/kernels.h"

namespace quorlex_test {

struct ScanInput {
  std::vector<std::vector<double>> X;   // each row its own block, so reads past a row are caught
  std::vector<std::vector<double>> DB;
  int dimension = 0;
  double indX = -1.0;
  bool earlyAbandon = true;
};

// Random shapes (dimensions around the vector widths and block sizes) and
// adversarial values: exact ties and equal running sums, near-ties whose
// winner the last bit of a sum decides, NaN, infinities, squares that
// overflow, every kind of indX.
ScanInput generateScanInput(std::mt19937_64& rng);

// An input built from arbitrary bytes (for the fuzzer); any bytes give a valid input.
ScanInput decodeScanInput(const std::uint8_t* data, std::size_t size);

// Runs `kernel` and the reference on the same rows: "" when all four outputs
// have the same bits, else what differs.
std::string compareWithReference(const ScanInput& input, quorlex::ScanFunction kernel);

}  // namespace quorlex_test
