// A libFuzzer target for quorlex_mp: its entry point called through our
// stand-in host with inputs built from the fuzzer's bytes (input count,
// classes, flags, shapes, values, sizes too large to hold, an empty zone, an
// empty TB, k, the outputs asked for; a forced thread count; on one thread,
// an allocation made to fail). Every call must either return the core's
// straightforward profiles for valid inputs, bit for bit, in new
// windows-by-2k real double matrices, one per output asked for (at most
// three), or end in the error that names the first bad input; and leave
// nothing behind.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

bool isEmptyDouble(const Input& in) {
  return in.classId == standInDouble && quorlex_fuzz::elementCount(in) == 0;
}

bool selfJoin(const std::vector<Input>& in) { return in.size() < 5 || isEmptyDouble(in[4]); }

double neighboursOf(const std::vector<Input>& in) {
  return in.size() >= 6 ? quorlex_fuzz::scalarOf(in[5]) : 1.0;
}

// The outputs a call of `nlhs` fills: P, then L and R.
int outputsOf(int nlhs) { return nlhs < 1 ? 1 : std::min(nlhs, 3); }

// The error the call must end in, or "" when the inputs are valid.
std::string expectedError(const std::vector<Input>& in, int nlhs) {
  if (in.size() < 4) return "quorlex_mp:usage";
  const mwSize limit = static_cast<mwSize>(INT32_MAX);
  if (!isVector(in[0])) return "quorlex_mp:badT";
  if (quorlex_fuzz::elementCount(in[0]) > limit) return "quorlex_mp:tooLarge";
  mwSize shortest = quorlex_fuzz::elementCount(in[0]);
  if (!selfJoin(in)) {
    if (!isVector(in[4])) return "quorlex_mp:badTB";
    if (quorlex_fuzz::elementCount(in[4]) > limit) return "quorlex_mp:tooLarge";
    shortest = std::min(shortest, quorlex_fuzz::elementCount(in[4]));
  }
  if (!isWhole(in[1], 1.0)) return "quorlex_mp:badWindow";
  if (quorlex_fuzz::scalarOf(in[1]) > static_cast<double>(shortest)) return "quorlex_mp:windowTooLong";
  if (!isEmptyNumeric(in[2]) && !isWhole(in[2], 0.0)) return "quorlex_mp:badExclusion";
  if (!isRealScalar(in[3])) return "quorlex_mp:badTonormalize";
  if (in.size() >= 6 && (!isWhole(in[5], 1.0) || !std::isfinite(neighboursOf(in))))
    return "quorlex_mp:badK";
  if (in.size() >= 7 && !quorlex_fuzz::isProgressSwitch(in[6])) return "quorlex_mp:badProgress";
  if (outputsOf(nlhs) > 1 && !selfJoin(in)) return "quorlex_mp:joinHasNoSides";
  // Results whose bytes a size_t cannot count.
  const double windows =
      static_cast<double>(quorlex_fuzz::elementCount(in[0])) - quorlex_fuzz::scalarOf(in[1]) + 1.0;
  const double most = static_cast<double>(std::numeric_limits<std::size_t>::max()) / 16.0 /
                      windows / outputsOf(nlhs);
  if (!(neighboursOf(in) < 9007199254740992.0) || neighboursOf(in) > most)
    return "quorlex_mp:outOfMemory";
  return "";
}

void expectResult(const Outcome& out, const std::vector<Input>& in, int nlhs) {
  const std::vector<double> rows = valuesOf(in[0]);
  const std::vector<double> columns = selfJoin(in) ? rows : valuesOf(in[4]);
  const int m = static_cast<int>(quorlex_fuzz::scalarOf(in[1]));
  const double zone = isEmptyNumeric(in[2]) ? std::ceil(m / 4.0) : quorlex_fuzz::scalarOf(in[2]);
  const std::int64_t k = static_cast<std::int64_t>(neighboursOf(in));
  const quorlex::ProfileSearch search{
      rows.data(), static_cast<std::int32_t>(rows.size()), columns.data(),
      static_cast<std::int32_t>(columns.size()), m, selfJoin(in),
      zone < static_cast<double>(rows.size()) ? static_cast<std::int64_t>(zone)
                                              : static_cast<std::int64_t>(rows.size()),
      quorlex::isZero(quorlex_fuzz::scalarOf(in[3])), k};
  const std::size_t windows = rows.size() - static_cast<std::size_t>(m) + 1;
  const std::size_t size = 2 * static_cast<std::size_t>(k) * windows;
  const int outputs = outputsOf(nlhs);
  std::vector<double> expected[3];
  for (int r = 0; r < outputs; ++r) expected[r].resize(size);
  quorlex::findMatrixProfileLiteral(search, {expected[0].data(), expected[1].empty() ? nullptr : expected[1].data(),
                                             expected[2].empty() ? nullptr : expected[2].data()});
  const std::string difference = quorlex_test::resultsDifference(out, outputs, windows, size / windows);
  if (!difference.empty()) fail("%s", difference.c_str());
  for (int r = 0; r < outputs; ++r) {
    const std::string got = quorlex_test::bitsOf(mxGetPr(quorlex_test::slotOf(out, r)), size);
    if (got != quorlex_test::bitsOf(expected[r]))
      fail("output %d: got %s, the straightforward profile gives %s", r + 1, got.c_str(),
           quorlex_test::bitsOf(expected[r]).c_str());
  }
}

// A whole k past a few dozen (and below 2^53, which cannot fit) made small:
// its results would be made in full.
void keepKSmall(Input& k) {
  if (!isRealScalar(k)) return;
  double& value = standInValues(k.array)[0];
  if (value > 64.0 && value < 9007199254740992.0 && std::floor(value) == value)
    value = std::fmod(value, 64.0) + 1.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t head = bytes.next();
  const int count = head < 90 ? 4 : head < 160 ? 5 : head < 230 ? 6 : head % 8;  // mostly 4 to 6
  const int nlhs = bytes.next() % 4;
  static const char* const kThreads[] = {"", "1", "2", "3", "7", "16"};
  const char* const threads = kThreads[bytes.next() % 6];
  quorlex_test::setForcedThreads(threads);
  std::vector<Input> inputs;  // made here, destroyed here
  std::vector<const mxArray*> prhs;
  for (int slot = 0; slot < count; ++slot) {
    const bool series = slot == 0 || slot == 4;
    inputs.push_back(quorlex_fuzz::makeInput(bytes, series ? Slot::X : Slot::scalar));
    if (slot == 5) keepKSmall(inputs.back());
    prhs.push_back(inputs.back().array);
  }
  // Allocations are failed on one thread only: on more, a worker thread that
  // cannot start leaves the others to do its work, with the same result.
  const bool oneThread = std::string(threads) == "1";
  quorlex_fuzz::checkCall(mexFunction, prhs, nlhs, expectedError(inputs, nlhs),
                          oneThread ? "quorlex_mp:outOfMemory" : nullptr, bytes,
                          [&](const Outcome& out) { expectResult(out, inputs, nlhs); });
  for (const Input& in : inputs) mxDestroyArray(in.array);
  quorlex_test::setForcedThreads("");
  return 0;
}
