// A libFuzzer target for quorlex_mp: its entry point called through our
// stand-in host with inputs built from the fuzzer's bytes (input count,
// classes, flags, shapes, values, sizes too large to hold, an empty zone; a
// forced thread count; on one thread, an allocation made to fail). Every
// call must either return the core's straightforward profile for valid
// inputs, bit for bit, in a new windows-by-2 real double matrix, or end in
// the error that names the first bad input; and leave nothing behind.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/matrix_profile.h"
#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/support/bits.h"
#include "tests/support/forced_threads.h"

namespace {

using quorlex_fuzz::Bytes;
using quorlex_fuzz::fail;
using quorlex_fuzz::Input;
using quorlex_fuzz::isFullRealDoubleMatrix;
using quorlex_fuzz::isRealScalar;
using quorlex_fuzz::Outcome;
using quorlex_fuzz::Slot;
using quorlex_fuzz::valuesOf;

bool isVector(const Input& in) {
  return isFullRealDoubleMatrix(in) && (in.dims[0] <= 1 || in.dims[1] <= 1);
}

bool isWhole(const Input& in, double least) {
  if (!isRealScalar(in)) return false;
  const double v = quorlex_fuzz::scalarOf(in);
  return v >= least && std::floor(v) == v;
}

bool isEmptyNumeric(const Input& in) {
  const bool numericOrLogical =
      in.classId != standInChar && in.classId != standInCell && in.classId != standInStruct;
  return numericOrLogical && quorlex_fuzz::elementCount(in) == 0;
}

// The error the call must end in, or "" when the inputs are valid.
std::string expectedError(const std::vector<Input>& in) {
  if (in.size() < 4) return "quorlex_mp:usage";
  const mwSize limit = static_cast<mwSize>(INT32_MAX);
  if (!isVector(in[0])) return "quorlex_mp:badT";
  if (quorlex_fuzz::elementCount(in[0]) > limit) return "quorlex_mp:tooLarge";
  mwSize shortest = quorlex_fuzz::elementCount(in[0]);
  if (in.size() >= 5) {
    if (!isVector(in[4])) return "quorlex_mp:badTB";
    if (quorlex_fuzz::elementCount(in[4]) > limit) return "quorlex_mp:tooLarge";
    shortest = std::min(shortest, quorlex_fuzz::elementCount(in[4]));
  }
  if (!isWhole(in[1], 1.0)) return "quorlex_mp:badWindow";
  if (quorlex_fuzz::scalarOf(in[1]) > static_cast<double>(shortest)) return "quorlex_mp:windowTooLong";
  if (!isEmptyNumeric(in[2]) && !isWhole(in[2], 0.0)) return "quorlex_mp:badExclusion";
  if (!isRealScalar(in[3])) return "quorlex_mp:badTonormalize";
  return "";
}

void expectResult(const Outcome& out, const std::vector<Input>& in) {
  const std::vector<double> rows = valuesOf(in[0]);
  const bool selfJoin = in.size() < 5;
  const std::vector<double> columns = selfJoin ? rows : valuesOf(in[4]);
  const int m = static_cast<int>(quorlex_fuzz::scalarOf(in[1]));
  const double zone = isEmptyNumeric(in[2]) ? std::ceil(m / 4.0) : quorlex_fuzz::scalarOf(in[2]);
  const quorlex::ProfileSearch search{
      rows.data(), static_cast<std::int32_t>(rows.size()), columns.data(),
      static_cast<std::int32_t>(columns.size()), m, selfJoin,
      zone < static_cast<double>(rows.size()) ? static_cast<std::int64_t>(zone)
                                              : static_cast<std::int64_t>(rows.size()),
      quorlex::isZero(quorlex_fuzz::scalarOf(in[3]))};
  const std::size_t windows = rows.size() - static_cast<std::size_t>(m) + 1;
  std::vector<double> expected(2 * windows);
  quorlex::findMatrixProfileLiteral(search, expected.data());
  const double* result = quorlex_fuzz::expectResultMatrix(out, windows, 2);
  const std::string got = quorlex_test::bitsOf(result, 2 * windows);
  if (got != quorlex_test::bitsOf(expected))
    fail("got %s, the straightforward profile gives %s", got.c_str(),
         quorlex_test::bitsOf(expected).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t head = bytes.next();
  const int count = head < 112 ? 4 : head < 224 ? 5 : head % 7;  // mostly four or five
  const int nlhs = bytes.next() % 3;
  static const char* const kThreads[] = {"", "1", "2", "3", "7", "16"};
  const char* const threads = kThreads[bytes.next() % 6];
  quorlex_test::setForcedThreads(threads);
  std::vector<Input> inputs;  // made here, destroyed here
  std::vector<const mxArray*> prhs;
  for (int slot = 0; slot < count; ++slot) {
    const bool series = slot == 0 || slot == 4;
    inputs.push_back(quorlex_fuzz::makeInput(bytes, series ? Slot::X : Slot::scalar));
    prhs.push_back(inputs.back().array);
  }
  // Allocations are failed on one thread only: on more, a worker thread that
  // cannot start leaves the others to do its work, with the same result.
  const bool oneThread = std::string(threads) == "1";
  quorlex_fuzz::checkCall(mexFunction, prhs, nlhs, expectedError(inputs),
                          oneThread ? "quorlex_mp:outOfMemory" : nullptr, bytes,
                          [&](const Outcome& out) { expectResult(out, inputs); });
  for (const Input& in : inputs) mxDestroyArray(in.array);
  quorlex_test::setForcedThreads("");
  return 0;
}
