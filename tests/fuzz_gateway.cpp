// A libFuzzer target: the entry point called through our stand-in host with
// inputs built from the fuzzer's bytes (input count, classes, flags, shapes,
// values; now and then a size too large to hold, and an allocation made to
// fail). Every call must either return the core's own result for valid
// inputs, bit for bit, in a new 4-by-1 real double matrix, or end in the
// error that names the first bad input; and leave nothing behind.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/case_table.h"
#include "tests/core_oracle.h"
#include "tests/failing_allocator.h"

namespace {

[[noreturn]] void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "fuzz_gateway: ");
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
  va_end(args);
  std::abort();
}

// The fuzzer's bytes, read front to back; 0 once they run out.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

const double kPalette[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           2.0,
                           3.0,
                           0.5,
                           -2.5,
                           1e-310,
                           std::numeric_limits<double>::denorm_min(),
                           1e154,
                           1e200,
                           -1e200,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

double doubleFrom(Bytes& bytes) {
  const std::uint8_t pick = bytes.next();
  if (pick < kPaletteSize) return kPalette[pick];
  if (pick == 255) {  // any bit pattern
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = bits << 8 | bytes.next();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  return static_cast<double>(pick % 16) - 8.0;  // small whole numbers, often equal
}

// A value as an array of that class holds it.
double valueOf(StandInClass classId, Bytes& bytes) {
  switch (classId) {
    case standInDouble:
      return doubleFrom(bytes);
    case standInSingle:
      return static_cast<double>(static_cast<float>(doubleFrom(bytes)));
    case standInLogical:
      return bytes.next() & 1;
    case standInUint16:
      return bytes.next() % 4;
    case standInChar:
      return 'a' + bytes.next() % 26;
    default:  // int8, int32
      return static_cast<double>(bytes.next() % 5) - 2.0;
  }
}

struct Input {
  StandInClass classId;
  int flags;
  std::vector<mwSize> dims;
  mxArray* array;
};

const mwSize kHuge = mwSize{1} << 31;  // one more than a row set can count

// Mostly full real doubles, so that many calls get through to the search.
// A huge dimension comes without values (nothing is there to read), and
// only where it is refused before any value is read: X's rows or columns,
// DB's rows, any dimension of a scalar input.
Input makeInput(Bytes& bytes, int slot) {
  static const StandInClass kClasses[] = {standInSingle,  standInInt8,    standInUint16,
                                          standInInt32,   standInLogical, standInChar,
                                          standInCell,    standInStruct};
  const std::uint8_t kind = bytes.next();
  Input in{standInDouble, 0, {}, nullptr};
  if (kind >= 192) in.classId = kClasses[kind % 8];
  const std::uint8_t flags = bytes.next();
  if (flags >= 224) in.flags = (flags & 1 ? standInComplex : 0) | (flags & 2 ? standInSparse : 0);
  const std::uint8_t shape = bytes.next();
  const bool scalarSlot = slot >= 2;
  in.dims.push_back(scalarSlot && shape < 160 ? 1 : bytes.next() % 5);
  in.dims.push_back(scalarSlot && shape < 160 ? 1 : bytes.next() % 6);
  if (shape % 16 == 15) in.dims.push_back(bytes.next() % 3);
  const std::uint8_t huge = bytes.next();
  bool unbacked = false;
  if (huge >= 248) {
    const std::size_t at = (slot == 0 || scalarSlot) ? huge % in.dims.size() : 0;
    in.dims[at] = kHuge + huge % 3;
    unbacked = true;
  }
  in.array = standInCreateArray(in.classId, in.dims.size(), in.dims.data(),
                                in.flags | (unbacked ? standInUnbacked : 0));
  if (double* values = unbacked ? nullptr : standInValues(in.array)) {
    mwSize count = 1;
    for (const mwSize d : in.dims) count *= d;
    for (mwSize k = 0; k < count; ++k) values[k] = valueOf(in.classId, bytes);
  }
  return in;
}

bool isFullRealDoubleMatrix(const Input& in) {
  return in.classId == standInDouble && in.flags == 0 && in.dims.size() == 2;
}

bool isRealScalar(const Input& in) {
  const bool numericOrLogical =
      in.classId != standInChar && in.classId != standInCell && in.classId != standInStruct;
  mwSize count = 1;
  for (const mwSize d : in.dims) count *= d;
  return numericOrLogical && in.flags == 0 && count == 1;
}

// The error the call must end in, or nullptr when the inputs are valid.
const char* expectedError(const std::vector<Input>& in) {
  if (in.size() < 5) return "quorlex:usage";
  if (!isFullRealDoubleMatrix(in[0])) return "quorlex:badX";
  if (!isFullRealDoubleMatrix(in[1])) return "quorlex:badDB";
  const mwSize limit = INT32_MAX;
  if (in[0].dims[0] > limit || in[0].dims[1] > limit || in[1].dims[0] > limit)
    return "quorlex:tooLarge";
  if (in[1].dims[0] > 0 && in[1].dims[1] < in[0].dims[1]) return "quorlex:narrowDB";
  if (!isRealScalar(in[2])) return "quorlex:badIndX";
  if (!isRealScalar(in[3])) return "quorlex:badEarlyAbandon";
  if (!isRealScalar(in[4])) return "quorlex:badTonormalize";
  return nullptr;
}

quorlex_test::Matrix matrixOf(const Input& in) {
  quorlex_test::Matrix m{static_cast<int>(in.dims[0]), static_cast<int>(in.dims[1]), {}};
  const double* values = standInValues(in.array);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.rowMajor.push_back(values[c * m.rows + r]);
  return m;
}

double scalarOf(const Input& in) { return standInValues(in.array)[0]; }

struct Outcome {
  int status;
  std::string id;
  mxArray* slots[2];
  long newArrays;
  long allocations;
  long blocksLeft;
};

Outcome call(const std::vector<Input>& in, int nlhs, long failAt) {
  std::vector<const mxArray*> prhs;
  for (const Input& i : in) prhs.push_back(i.array);
  Outcome out{0, "", {nullptr, nullptr}, 0, 0, 0};
  const long arrays = standInLiveArrays();
  const long blocks = quorlex_test::liveBlocks();
  quorlex_test::failAllocation(failAt);
  out.status = standInCallMex(mexFunction, nlhs, out.slots, static_cast<int>(prhs.size()),
                              prhs.data());
  out.allocations = quorlex_test::allocationsMade();
  quorlex_test::failAllocation(0);
  out.blocksLeft = quorlex_test::liveBlocks() - blocks;
  out.newArrays = standInLiveArrays() - arrays;
  out.id = standInLastErrorId();
  if (out.blocksLeft != 0) fail("%ld blocks of the module left behind", out.blocksLeft);
  if (out.slots[1] != nullptr) fail("a second output slot was written");
  return out;
}

void expectError(const Outcome& out, const char* id) {
  if (out.status != 1) fail("no error; expected %s", id);
  if (out.id != id) fail("error %s: %s; expected %s", out.id.c_str(), standInLastErrorMessage(), id);
  if (std::strlen(standInLastErrorMessage()) == 0) fail("error %s without a message", id);
  if (out.slots[0] != nullptr || out.newArrays != 0) fail("error %s, but an output was made", id);
}

std::string bits(const double* values) {
  std::string text;
  for (int k = 0; k < 4; ++k) text += quorlex_test::bitsOf(values[k]) + " ";
  return text;
}

void expectResult(const Outcome& out, const std::vector<Input>& in) {
  if (out.status != 0) fail("error %s: %s for valid inputs", out.id.c_str(), standInLastErrorMessage());
  const mxArray* result = out.slots[0];
  if (result == nullptr || out.newArrays != 1) fail("no single output matrix");
  if (!mxIsDouble(result) || mxIsComplex(result) || mxIsSparse(result) || mxGetM(result) != 4 ||
      mxGetN(result) != 1)
    fail("the output is not a 4-by-1 real double matrix");
  const quorlex::NearestPairResult r = quorlex_test::searchWithReference(
      matrixOf(in[0]), matrixOf(in[1]), scalarOf(in[2]), quorlex::isZero(scalarOf(in[3])),
      quorlex::isZero(scalarOf(in[4])));
  const double expected[4] = {r.posX, r.posDB, r.dist, r.operations};
  const std::string got = bits(mxGetPr(result));
  if (got != bits(expected)) fail("got %s, the core gives %s", got.c_str(), bits(expected).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t head = bytes.next();
  const int count = head < 224 ? 5 : head % 8;  // mostly five, sometimes 0 to 7
  const int nlhs = bytes.next() % 3;
  std::vector<Input> inputs;
  for (int slot = 0; slot < count; ++slot) inputs.push_back(makeInput(bytes, slot));
  const long arraysBefore = standInLiveArrays();

  const char* id = expectedError(inputs);
  const Outcome clean = call(inputs, nlhs, 0);
  if (id != nullptr) {
    expectError(clean, id);
  } else {
    expectResult(clean, inputs);
    mxDestroyArray(clean.slots[0]);
    // Any one of the call's allocations failing gives the out-of-memory error.
    const std::uint8_t failure = bytes.next();
    if (failure >= 128 && clean.allocations > 0)
      expectError(call(inputs, nlhs, 1 + failure % clean.allocations), "quorlex:outOfMemory");
  }
  if (standInLiveArrays() != arraysBefore) fail("host arrays left behind");
  for (const Input& in : inputs) mxDestroyArray(in.array);
  return 0;
}
