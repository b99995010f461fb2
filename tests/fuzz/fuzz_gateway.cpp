// A libFuzzer target: the entry point called through our stand-in host with
// inputs built from the fuzzer's bytes (input count, classes, flags, shapes,
// values; now and then a size too large to hold, and an allocation made to
// fail). Every call must either return the core's own result for valid
// inputs, bit for bit, in a new 4-by-1 real double matrix, or end in the
// error that names the first bad input; and leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/fuzz/fuzz_inputs.h"
#include "tests/support/core_oracle.h"
#include "tests/support/nearest_pair_bits.h"

namespace {

using quorlex_fuzz::Bytes;
using quorlex_fuzz::fail;
using quorlex_fuzz::Input;
using quorlex_fuzz::isRealScalar;
using quorlex_fuzz::matrixOf;
using quorlex_fuzz::Outcome;
using quorlex_fuzz::scalarOf;

// The error the call must end in, or "" when the inputs are valid.
std::string expectedError(const std::vector<Input>& in) {
  if (in.size() < 5) return "quorlex:usage";
  if (const char* error = quorlex_fuzz::matricesError(in[0], in[1]))
    return std::string("quorlex:") + error;
  if (!isRealScalar(in[2])) return "quorlex:badIndX";
  if (!isRealScalar(in[3])) return "quorlex:badEarlyAbandon";
  if (!isRealScalar(in[4])) return "quorlex:badTonormalize";
  return "";
}

void expectResult(const Outcome& out, const std::vector<Input>& in) {
  const double* result = quorlex_fuzz::expectResultMatrix(out, 4, 1);
  const quorlex::NearestPairResult r = quorlex_test::searchWithReference(
      matrixOf(in[0]), matrixOf(in[1]), scalarOf(in[2]), quorlex::isZero(scalarOf(in[3])),
      quorlex::isZero(scalarOf(in[4])));
  const std::string expected = quorlex_test::bitsOf(quorlex_test::fieldsOf(r));
  const std::string got = quorlex_test::bitsOf(result, 4);
  if (got != expected) fail("got %s, the core gives %s", got.c_str(), expected.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t head = bytes.next();
  const int count = head < 224 ? 5 : head % 8;  // mostly five, sometimes 0 to 7
  const int nlhs = bytes.next() % 3;
  std::vector<Input> inputs;
  for (int slot = 0; slot < count; ++slot) {
    const quorlex_fuzz::Slot kind = slot == 0   ? quorlex_fuzz::Slot::X
                                    : slot == 1 ? quorlex_fuzz::Slot::DB
                                                : quorlex_fuzz::Slot::scalar;
    inputs.push_back(quorlex_fuzz::makeInput(bytes, kind));
  }
  std::vector<const mxArray*> prhs;
  for (const Input& in : inputs) prhs.push_back(in.array);
  quorlex_fuzz::checkCall(mexFunction, prhs, nlhs, expectedError(inputs), "quorlex:outOfMemory",
                          bytes, [&](const Outcome& out) { expectResult(out, inputs); });
  for (const Input& in : inputs) mxDestroyArray(in.array);
  return 0;
}
