// A libFuzzer target for quorlex_nn: its entry point called through our
// stand-in host with inputs built from the fuzzer's bytes (input count,
// classes, flags, shapes, values; bounds of every kind and length, huge
// values and sizes too large to hold; DB now and then X's own array; k of
// every kind, now and then a result too large to index; a forced thread
// count; an allocation made to fail). Every call must either return the
// core's straightforward search for valid inputs, bit for bit, in a new
// size(X, 1)-by-(2k + 1) real double matrix, or end in the error that names
// the first bad input (outOfMemory for a result too large); and leave
// nothing behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/forced_threads.h"

namespace {

using quorlex_fuzz::Bytes;
using quorlex_fuzz::fail;
using quorlex_fuzz::Input;
using quorlex_fuzz::isFullRealDoubleMatrix;
using quorlex_fuzz::isRealScalar;
using quorlex_fuzz::Outcome;
using quorlex_fuzz::Slot;

// One value for every row, or a double vector of one value per row of X.
bool isBound(const Input& in, mwSize rowsX) {
  if (isRealScalar(in)) return true;
  return isFullRealDoubleMatrix(in) && (in.dims[0] <= 1 || in.dims[1] <= 1) &&
         quorlex_fuzz::elementCount(in) == rowsX;
}

bool isWholeFromOne(double k) { return k >= 1.0 && std::isfinite(k) && k == std::floor(k); }

// k, 1 when the call has no seventh input.
double kOf(const std::vector<Input>& in) {
  return in.size() < 7 ? 1.0 : quorlex_fuzz::scalarOf(in[6]);
}

// Whether a result of `rows` by 2k + 1 doubles can be indexed at all: the
// columns and the bytes within PTRDIFF_MAX.
bool resultIndexable(mwSize rows, double k) {
  if (!(k < static_cast<double>(PTRDIFF_MAX / 2 + 1))) return false;
  const std::size_t columns = 2 * static_cast<std::size_t>(k) + 1;
  return rows <= PTRDIFF_MAX / sizeof(double) / columns;
}

// A valid k whose result could be indexed but is larger than the fuzzer
// should fill becomes one too large to index: each call stays small.
void keepResultSmall(const Input& X, Input& k) {
  if (k.classId != standInDouble || !isRealScalar(k)) return;
  double& value = standInValues(k.array)[0];
  const double rows = static_cast<double>(X.dims[0]);
  if (isWholeFromOne(value) && rows >= 1 && rows * (2 * value + 1) > 0x1p20 &&
      resultIndexable(X.dims[0], value))
    value = 0x1p62;
}

// The error the call must end in, or "" when the inputs are valid. in[1]
// is DB, X's own array when the call passes it twice.
std::string expectedError(const std::vector<Input>& in) {
  if (in.size() < 6) return "quorlex_nn:usage";
  if (const char* error = quorlex_fuzz::matricesError(in[0], in[1]))
    return std::string("quorlex_nn:") + error;
  if (!isBound(in[2], in[0].dims[0])) return "quorlex_nn:badExcludeFrom";
  if (!isBound(in[3], in[0].dims[0])) return "quorlex_nn:badExcludeTo";
  if (!isRealScalar(in[4])) return "quorlex_nn:badEarlyAbandon";
  if (!isRealScalar(in[5])) return "quorlex_nn:badTonormalize";
  if (in.size() >= 7 && !(isRealScalar(in[6]) && isWholeFromOne(kOf(in))))
    return "quorlex_nn:badK";
  if (in.size() >= 8 && !quorlex_fuzz::isProgressSwitch(in[7])) return "quorlex_nn:badProgress";
  if (!resultIndexable(in[0].dims[0], kOf(in))) return "quorlex_nn:outOfMemory";
  return "";
}

void expectResult(const Outcome& out, const std::vector<Input>& in) {
  const mwSize rows = in[0].dims[0];
  const std::uint64_t k = static_cast<std::uint64_t>(kOf(in));
  const mwSize width = static_cast<mwSize>(2 * k + 1);
  const double* result = quorlex_fuzz::expectResultMatrix(out, rows, width);
  const std::vector<double> expected = quorlex_test::neighboursWithReference(
      quorlex_fuzz::matrixOf(in[0]), quorlex_fuzz::matrixOf(in[1]),
      quorlex_fuzz::valuesOf(in[2]), quorlex_fuzz::valuesOf(in[3]),
      quorlex::isZero(quorlex_fuzz::scalarOf(in[4])),
      quorlex::isZero(quorlex_fuzz::scalarOf(in[5])), k);
  std::vector<double> got;
  for (mwSize i = 0; i < rows; ++i)
    for (mwSize c = 0; c < width; ++c) got.push_back(result[c * rows + i]);
  const std::string gotBits = quorlex_test::bitsOf(got), expectedBits = quorlex_test::bitsOf(expected);
  if (gotBits != expectedBits)
    fail("got %s, the reference gives %s", gotBits.c_str(), expectedBits.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t head = bytes.next();
  // Mostly six or seven (k), sometimes 0 to 8.
  const int count = head < 112 ? 6 : head < 224 ? 7 : head % 9;
  const int nlhs = bytes.next() % 3;
  const bool sameArray = bytes.next() >= 192;
  static const char* const kThreads[] = {"", "1", "2", "3", "7", "16"};
  quorlex_test::setForcedThreads(kThreads[bytes.next() % 6]);
  std::vector<Input> inputs;  // made here, destroyed here
  std::vector<const mxArray*> prhs;
  for (int slot = 0; slot < count; ++slot) {
    if (slot == 1 && sameArray) {
      inputs.push_back(inputs[0]);
      inputs.back().array = nullptr;  // not this slot's to destroy
      prhs.push_back(inputs[0].array);
      continue;
    }
    const Slot kind = slot == 0 ? Slot::X : slot == 1 ? Slot::DB : slot <= 3 ? Slot::bound : Slot::scalar;
    inputs.push_back(quorlex_fuzz::makeInput(bytes, kind, inputs.empty() ? 0 : inputs[0].dims[0]));
    if (slot == 6) keepResultSmall(inputs[0], inputs.back());
    prhs.push_back(inputs.back().array);
  }
  std::vector<Input> seen = inputs;
  if (sameArray && count > 1) seen[1].array = inputs[0].array;
  quorlex_fuzz::checkCall(mexFunction, prhs, nlhs, expectedError(seen), "quorlex_nn:outOfMemory",
                          bytes, [&](const Outcome& out) { expectResult(out, seen); });
  for (const Input& in : inputs) mxDestroyArray(in.array);
  quorlex_test::setForcedThreads("");
  return 0;
}
