// The one place that picks the scans and the row normalization: what the
// processor has and what the operating system saves on a context switch,
// tested once per call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/filter/product_filter.h"
#include "core/kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define QUORLEX_X86_KERNELS 1
#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace quorlex {

namespace {

#ifdef QUORLEX_X86_KERNELS
// Registers eax, ebx, ecx, edx of cpuid leaf `leaf`, subleaf `sub`; false when
// the processor has no such leaf.
bool cpuid(unsigned leaf, unsigned sub, unsigned (&r)[4]) {
#ifdef _MSC_VER
  int v[4];
  __cpuid(v, 0);
  if (static_cast<unsigned>(v[0]) < leaf) return false;
  __cpuidex(v, static_cast<int>(leaf), static_cast<int>(sub));
  for (int i = 0; i < 4; ++i) r[i] = static_cast<unsigned>(v[i]);
  return true;
#else
  return __get_cpuid_count(leaf, sub, &r[0], &r[1], &r[2], &r[3]) != 0;
#endif
}

// XCR0: which register state the operating system saves.
unsigned long long xcr0() {
#ifdef _MSC_VER
  return _xgetbv(0);
#else
  unsigned low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<unsigned long long>(high) << 32 | low;
#endif
}

bool hasSse2() {
  unsigned r[4];
  return cpuid(1, 0, r) && (r[3] & (1u << 26)) != 0;
}

// AVX2 and FMA in the processor, and YMM state (XCR0 bits 1 and 2) enabled by
// the operating system; without the latter AVX instructions fault.
bool hasAvx2Fma() {
  unsigned r[4];
  if (!cpuid(1, 0, r)) return false;
  const unsigned fma = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
  if ((r[2] & (fma | osxsave | avx)) != (fma | osxsave | avx)) return false;
  if ((xcr0() & 6u) != 6u) return false;
  const unsigned avx2 = 1u << 5;
  return cpuid(7, 0, r) && (r[1] & avx2) != 0;
}

// AVX-512 F besides AVX2 and FMA, and the ZMM state (XCR0 bits 5 to 7)
// enabled by the operating system.
bool hasAvx512() {
  unsigned r[4];
  const unsigned avx512f = 1u << 16;
  return hasAvx2Fma() && (xcr0() & 0xe6u) == 0xe6u && cpuid(7, 0, r) && (r[1] & avx512f) != 0;
}

template <class Kernel>
struct KernelEntry {
  Kernel kernel;
  bool (*supported)();
};

// Fastest first.
const KernelEntry<ScanKernel> kKernels[] = {
    {{"avx2", scanNearestPairAvx2}, hasAvx2Fma},
    {{"sse2", scanNearestPairSse2}, hasSse2},
};

// Fastest first.
const KernelEntry<NormalizeKernel> kNormalizers[] = {
    {{"avx2", zNormalizeRowsAvx2}, hasAvx2Fma},
    {{"sse2", zNormalizeRowsSse2}, hasSse2},
};

const KernelEntry<NeighbourKernel> kNeighbourKernels[] = {
    {{"avx2", scanNeighboursAvx2, kNeighbourScratchRows}, hasAvx2Fma},
    {{"sse2", scanNeighboursSse2, kNeighbourScratchRows}, hasSse2},
};

// Fastest first.
const KernelEntry<FilterKernel> kFilterKernels[] = {
    {{"avx512", filterPanelsAvx512, filterPackAvx512, kAvx512FilterRows, kAvx512FilterColumns},
     hasAvx512},
    {{"avx2", filterPanelsAvx2, filterPackAvx2, kAvx2FilterRows, kAvx2FilterColumns}, hasAvx2Fma},
    {{"sse2", filterPanelsSse2, filterPackSse2, kSse2FilterRows, kSse2FilterColumns}, hasSse2},
};

template <class Kernel, std::size_t N>
std::vector<Kernel> supportedOf(const KernelEntry<Kernel> (&entries)[N]) {
  std::vector<Kernel> kernels;
  for (const KernelEntry<Kernel>& entry : entries)
    if (entry.supported()) kernels.push_back(entry.kernel);
  return kernels;
}
#endif

// The kernels count terms as integers; their total converts exactly to the
// reference's double only up to 2^53 (far more work than any real call).
bool countFitsExactly(std::int32_t rowCountX, std::int32_t rowCountDB, std::int32_t dimension) {
  const double bound = static_cast<double>(rowCountX) * static_cast<double>(rowCountDB) *
                       static_cast<double>(dimension);
  return bound <= 4503599627370496.0;  // 2^52, clear of rounding in the bound
}

}  // namespace

bool processorRunsAvx512() {
#ifdef QUORLEX_X86_KERNELS
  return hasAvx512();
#else
  return false;
#endif
}

bool processorRunsAvx2() {
#ifdef QUORLEX_X86_KERNELS
  return hasAvx2Fma();
#else
  return false;
#endif
}

bool processorRunsSse2() {
#ifdef QUORLEX_X86_KERNELS
  return hasSse2();
#else
  return false;
#endif
}

std::vector<FilterKernel> supportedFilterKernels() {
#ifdef QUORLEX_X86_KERNELS
  return supportedOf(kFilterKernels);
#else
  return {};
#endif
}

const FilterKernel* selectFilterKernel(std::int32_t rowCountDB, std::int32_t dimension) {
  if (dimension < kFilterLeastDimension || !countFitsExactly(1, rowCountDB, dimension))
    return nullptr;
#ifdef QUORLEX_X86_KERNELS
  for (const KernelEntry<FilterKernel>& entry : kFilterKernels)
    if (entry.supported()) return &entry.kernel;
#endif
  return nullptr;
}

std::vector<ScanKernel> supportedScanKernels() {
#ifdef QUORLEX_X86_KERNELS
  return supportedOf(kKernels);
#else
  return {};
#endif
}

ScanFunction selectScan(std::int32_t rowCountX, std::int32_t rowCountDB,
                        std::int32_t dimension) {
  if (dimension == 0) return scanDimensionZero;
  if (!countFitsExactly(rowCountX, rowCountDB, dimension)) return scanNearestPairReference;
#ifdef QUORLEX_X86_KERNELS
  for (const KernelEntry<ScanKernel>& entry : kKernels)
    if (entry.supported()) return entry.kernel.scan;
#endif
  return scanNearestPairReference;
}

std::vector<NormalizeKernel> supportedNormalizeKernels() {
#ifdef QUORLEX_X86_KERNELS
  return supportedOf(kNormalizers);
#else
  return {};
#endif
}

std::vector<NeighbourKernel> supportedNeighbourKernels() {
#ifdef QUORLEX_X86_KERNELS
  return supportedOf(kNeighbourKernels);
#else
  return {};
#endif
}

NormalizeFunction selectNormalize() {
#ifdef QUORLEX_X86_KERNELS
  for (const KernelEntry<NormalizeKernel>& entry : kNormalizers)
    if (entry.supported()) return entry.kernel.normalize;
#endif
  // The reference writes plainly either way.
  return [](const double* const* source, double* const* target, std::int32_t rowCount,
            std::int32_t dimension, TargetWrites) {
    zNormalizeRowsIntoReference(source, target, rowCount, dimension);
  };
}

NeighbourKernel selectNeighbourKernel(std::int32_t rowCountDB, std::int32_t dimension) {
  // One row's terms number at most rowCountDB * dimension.
  if (!countFitsExactly(1, rowCountDB, dimension)) return referenceNeighbourKernel();
  const std::vector<NeighbourKernel> fast = supportedNeighbourKernels();
  return fast.empty() ? referenceNeighbourKernel() : fast.front();
}

}  // namespace quorlex
