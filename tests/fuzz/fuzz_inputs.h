// What the gateway fuzzers share: host inputs of every kind built from the
// fuzzer's bytes (classes, flags, shapes, values; now and then a size too
// large to hold), and the call of the entry point (tests/support/) with the
// checks every call must pass, one allocation failed when the bytes ask.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/counted_call.h"
#include "tests/support/entry_call.h"
#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

namespace quorlex_fuzz {

[[noreturn]] inline void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "gateway fuzzer: ");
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

// A few ordinary values, then the special ones.
const double kOrdinary[] = {1.0, -1.0, 2.0, 3.0, 0.5, -2.5};
constexpr std::size_t kOrdinaryCount = sizeof kOrdinary / sizeof kOrdinary[0];

inline double doubleFrom(Bytes& bytes) {
  const std::uint8_t pick = bytes.next();
  if (pick < kOrdinaryCount) return kOrdinary[pick];
  if (pick < kOrdinaryCount + quorlex_test::kEdgeValueCount)
    return quorlex_test::kEdgeValues[pick - kOrdinaryCount];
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
inline double valueOf(StandInClass classId, Bytes& bytes) {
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

inline mwSize elementCount(const Input& in) {
  mwSize count = 1;
  for (const mwSize d : in.dims) count *= d;
  return count;
}

// Which input a value is made for, and so which shapes it mostly takes.
enum class Slot { X, DB, scalar, bound };

// Mostly full real doubles, so that many calls get through to the search.
// A scalar input is mostly 1x1; a bound of quorlex_nn mostly one value per
// row of X (`rowsX` of them, a column or a row) or one value. A huge
// dimension comes without values (nothing is there to read), and only where
// it is refused before any value is read: X's rows or columns, DB's rows,
// any dimension of a scalar input or of a bound.
inline Input makeInput(Bytes& bytes, Slot slot, mwSize rowsX = 0) {
  static const StandInClass kClasses[] = {standInSingle,  standInInt8,    standInUint16,
                                          standInInt32,   standInLogical, standInChar,
                                          standInCell,    standInStruct};
  const std::uint8_t kind = bytes.next();
  Input in{standInDouble, 0, {}, nullptr};
  if (kind >= 192) in.classId = kClasses[kind % 8];
  const std::uint8_t flags = bytes.next();
  if (flags >= 224) in.flags = (flags & 1 ? standInComplex : 0) | (flags & 2 ? standInSparse : 0);
  const std::uint8_t shape = bytes.next();
  if (slot == Slot::bound && shape < 200) {
    // For an X too large to hold (refused before any bound is read), a short one.
    const mwSize n = rowsX < kHuge ? rowsX : rowsX % 5;
    in.dims = shape < 80 ? std::vector<mwSize>{n, 1}
                         : (shape < 150 ? std::vector<mwSize>{1, n} : std::vector<mwSize>{1, 1});
  } else {
    const bool one = slot == Slot::scalar && shape < 160;
    in.dims.push_back(one ? 1 : bytes.next() % 5);
    in.dims.push_back(one ? 1 : bytes.next() % 6);
    if (shape % 16 == 15) in.dims.push_back(bytes.next() % 3);
  }
  const std::uint8_t huge = bytes.next();
  bool unbacked = false;
  if (huge >= 248) {
    const std::size_t at = slot == Slot::DB ? 0 : huge % in.dims.size();
    in.dims[at] = kHuge + huge % 3;
    unbacked = true;
  }
  in.array = standInCreateArray(in.classId, in.dims.size(), in.dims.data(),
                                in.flags | (unbacked ? standInUnbacked : 0));
  if (double* values = unbacked ? nullptr : standInValues(in.array)) {
    const mwSize count = elementCount(in);
    for (mwSize k = 0; k < count; ++k) values[k] = valueOf(in.classId, bytes);
  }
  return in;
}

inline bool isFullRealDoubleMatrix(const Input& in) {
  return in.classId == standInDouble && in.flags == 0 && in.dims.size() == 2;
}

inline bool isRealScalar(const Input& in) {
  const bool numericOrLogical =
      in.classId != standInChar && in.classId != standInCell && in.classId != standInStruct;
  return numericOrLogical && in.flags == 0 && elementCount(in) == 1;
}

// The mnemonic of the error X and DB get (badX, badDB, tooLarge, narrowDB),
// or nullptr when both are valid: what every function checks first.
inline const char* matricesError(const Input& X, const Input& DB) {
  if (!isFullRealDoubleMatrix(X)) return "badX";
  if (!isFullRealDoubleMatrix(DB)) return "badDB";
  const mwSize limit = INT32_MAX;
  if (X.dims[0] > limit || X.dims[1] > limit || DB.dims[0] > limit) return "tooLarge";
  if (DB.dims[0] > 0 && DB.dims[1] < X.dims[1]) return "narrowDB";
  return nullptr;
}

inline quorlex_test::Matrix matrixOf(const Input& in) {
  quorlex_test::Matrix m{static_cast<int>(in.dims[0]), static_cast<int>(in.dims[1]), {}};
  const double* values = standInValues(in.array);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.rowMajor.push_back(values[c * m.rows + r]);
  return m;
}

inline double scalarOf(const Input& in) { return standInValues(in.array)[0]; }

// The switch of progress lines, the input after k: a real scalar of 0 or 1.
inline bool isProgressSwitch(const Input& in) {
  return isRealScalar(in) && (scalarOf(in) == 0.0 || scalarOf(in) == 1.0);
}

// Every value, in the host's order.
inline std::vector<double> valuesOf(const Input& in) {
  const double* values = standInValues(in.array);
  return std::vector<double>(values, values + elementCount(in));
}

using Outcome = quorlex_test::EntryOutcome;

// Calls `entry` with `prhs`, failing its `failAt`-th allocation (0: none);
// a call must leave none of the module's blocks behind (the slots it may
// write are the result's checks: errorDifference, resultsDifference).
inline Outcome call(StandInEntryPoint entry, const std::vector<const mxArray*>& prhs, int nlhs,
                    long failAt) {
  Outcome out = quorlex_test::callCounted(entry, prhs, nlhs, failAt);
  if (out.blocksLeft != 0) fail("%ld blocks of the module left behind", out.blocksLeft);
  return out;
}

inline void expectError(const Outcome& out, const std::string& id) {
  const std::string difference = quorlex_test::errorDifference(out, id, nullptr);
  if (!difference.empty()) fail("%s", difference.c_str());
}

// A normal return of a rows-by-cols matrix: its values, column by column.
inline const double* expectResultMatrix(const Outcome& out, std::size_t rows, std::size_t cols) {
  const std::string difference = quorlex_test::resultDifference(out, rows, cols);
  if (!difference.empty()) fail("%s", difference.c_str());
  return mxGetPr(out.result.get());
}

// One fuzzed call of `entry`: it must end in the error `expectedId`, or,
// when that is "", return a result that `expectResult(outcome)` accepts;
// then, when the fuzzer's next byte says so, one of its allocations is
// failed, which must give `outOfMemoryId` (null: none is failed, for a call
// on several threads, where a thread that cannot start only leaves fewer).
// Every host array the calls made must be released again.
template <typename ExpectResult>
void checkCall(StandInEntryPoint entry, const std::vector<const mxArray*>& prhs, int nlhs,
               const std::string& expectedId, const char* outOfMemoryId, Bytes& bytes,
               ExpectResult expectResult) {
  const long arraysBefore = standInLiveArrays();
  long allocations = 0;
  {
    const Outcome clean = call(entry, prhs, nlhs, 0);  // its result destroyed at the brace
    if (!expectedId.empty()) {
      expectError(clean, expectedId);
    } else {
      expectResult(clean);
      allocations = clean.allocations;
    }
  }
  if (expectedId.empty()) {
    const std::uint8_t failure = bytes.next();
    if (outOfMemoryId != nullptr && failure >= 128 && allocations > 0)
      expectError(call(entry, prhs, nlhs, 1 + failure % allocations), outOfMemoryId);
  }
  if (standInLiveArrays() != arraysBefore) fail("host arrays left behind");
}

}  // namespace quorlex_fuzz
