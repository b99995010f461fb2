// The one place that picks the scan: what the processor has and what the
// operating system saves on a context switch, tested once per call.
#include <cstdint>
#include <vector>

#include "core/kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUORLEX_X86_KERNELS 1
#endif

namespace quorlex {

namespace {

#ifdef QUORLEX_X86_KERNELS
bool hasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (d & bit_SSE2) != 0;
}

// AVX2 and FMA in the processor, and YMM state (XCR0 bits 1 and 2) enabled by
// the operating system; without the latter AVX instructions fault.
bool hasAvx2Fma() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const unsigned needed = bit_OSXSAVE | bit_AVX | bit_FMA;
  if ((c & needed) != needed) return false;
  unsigned xcr0Low, xcr0High;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6u) != 6u) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

struct KernelEntry {
  ScanKernel kernel;
  bool (*supported)();
};

// Fastest first.
const KernelEntry kKernels[] = {
    {{"avx2", scanNearestPairAvx2}, hasAvx2Fma},
    {{"sse2", scanNearestPairSse2}, hasSse2},
};
#endif

// The kernels count terms as integers; their total converts exactly to the
// reference's double only up to 2^53 (far more work than any real call).
bool countFitsExactly(std::int32_t rowCountX, std::int32_t rowCountDB, std::int32_t dimension) {
  const double bound = static_cast<double>(rowCountX) * static_cast<double>(rowCountDB) *
                       static_cast<double>(dimension);
  return bound <= 4503599627370496.0;  // 2^52, clear of rounding in the bound
}

}  // namespace

std::vector<ScanKernel> supportedScanKernels() {
  std::vector<ScanKernel> kernels;
#ifdef QUORLEX_X86_KERNELS
  for (const KernelEntry& entry : kKernels)
    if (entry.supported()) kernels.push_back(entry.kernel);
#endif
  return kernels;
}

ScanFunction selectScan(std::int32_t rowCountX, std::int32_t rowCountDB,
                        std::int32_t dimension) {
  if (!countFitsExactly(rowCountX, rowCountDB, dimension)) return scanNearestPairReference;
#ifdef QUORLEX_X86_KERNELS
  for (const KernelEntry& entry : kKernels)
    if (entry.supported()) return entry.kernel.scan;
#endif
  return scanNearestPairReference;
}

}  // namespace quorlex
