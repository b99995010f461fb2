// libFuzzer target: every fast kernel this machine can run must give the
// reference's four outputs, bit for bit, on any input the bytes describe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/kernels/kernels.h"
#include "tests/support/scan_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<quorlex::ScanKernel> kernels = quorlex::supportedScanKernels();
  const quorlex_test::ScanInput input = quorlex_test::decodeScanInput(data, size);
  for (const quorlex::ScanKernel& kernel : kernels) {
    const std::string difference = quorlex_test::compareWithReference(input, kernel.scan);
    if (difference.empty()) continue;
    std::fprintf(stderr, "kernel %s differs from the reference: %s\n", kernel.name,
                 difference.c_str());
    std::abort();
  }
  return 0;
}
