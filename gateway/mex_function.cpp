// The module's entry point: checks the host's inputs, copies the two
// matrices into row sets, runs the search and hands the four results back.
//
// Errors are decided first and reported last: the search runs in a scope
// that owns everything it made and turns an allocation failure, or a stop
// on the host's interrupt (Ctrl-C), into a message; only after that scope is
// left does the host's error operation run. That operation may not return
// (it may longjmp or throw), so nothing with a destructor is alive in
// mexFunction's frame when it is called, and it is never called inside a
// try block.
#include <mex.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "core/nearest_pair.h"
#include "core/row_set.h"
#include "core/stop_check.h"
#include "gateway/host_interrupt.h"
#include "gateway/is_zero.h"

#if defined(_WIN32)
#define QUORLEX_EXPORT __declspec(dllexport)
#else
#define QUORLEX_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__MINGW32__)
// MinGW's C++ runtime formats as glibc does (%zu, %llu), not as msvcrt.
#define QUORLEX_PRINTF(formatIndex, firstArg) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArg)))
#elif defined(__GNUC__)
#define QUORLEX_PRINTF(formatIndex, firstArg) \
  __attribute__((format(printf, formatIndex, firstArg)))
#else
#define QUORLEX_PRINTF(formatIndex, firstArg)
#endif

namespace {

const char kUsage[] =
    "quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : "
    "output-> <double[] {posX, posDB, dist, operations}>";

// An error decided and not yet reported: plain data only.
struct Failure {
  const char* id = nullptr;
  char message[320] = {};
  std::size_t used = 0;
};

void say(Failure& failure, const char* format, ...) QUORLEX_PRINTF(2, 3);

void say(Failure& failure, const char* format, ...) {
  if (failure.used >= sizeof failure.message) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(failure.message + failure.used, sizeof failure.message - failure.used,
                               format, args);
  va_end(args);
  if (n > 0) failure.used += static_cast<std::size_t>(n);
}

// Appends what the user passed, e.g. "2x3 sparse complex double".
void describe(Failure& failure, const mxArray* array) {
  const mwSize* dims = mxGetDimensions(array);
  const mwSize ndim = mxGetNumberOfDimensions(array);
  for (mwSize k = 0; k < ndim; ++k)
    say(failure, k == 0 ? "%llu" : "x%llu", static_cast<unsigned long long>(dims[k]));
  if (mxIsSparse(array)) say(failure, " sparse");
  if (mxIsComplex(array)) say(failure, " complex");
  say(failure, " %s", mxGetClassName(array));
}

bool refuse(Failure& failure, const char* id, const char* name, const char* expected,
            const mxArray* array) {
  failure.id = id;
  say(failure, "%s must be %s, but it is a ", name, expected);
  describe(failure, array);
  return false;
}

bool checkMatrix(Failure& failure, const char* id, const char* name, const mxArray* array) {
  if (mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
      mxGetNumberOfDimensions(array) == 2)
    return true;
  return refuse(failure, id, name, "a full real double matrix", array);
}

bool readScalar(Failure& failure, const char* id, const char* name, const mxArray* array,
                double& value) {
  if ((mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array) && !mxIsSparse(array) &&
      mxGetNumberOfElements(array) == 1) {
    value = mxGetScalar(array);
    return true;
  }
  return refuse(failure, id, name, "a real numeric or logical scalar", array);
}

// Row sets carry their counts as 32-bit signed integers.
bool checkCount(Failure& failure, const char* name, const char* what, std::size_t count) {
  if (count <= static_cast<std::size_t>(INT32_MAX)) return true;
  failure.id = "quorlex:tooLarge";
  say(failure, "%s has %zu %s; at most %d are supported", name, count, what, INT32_MAX);
  return false;
}

struct Inputs {
  const double* valuesX;
  const double* valuesDB;
  std::size_t rowsX;
  std::size_t dimension;  // X's column count
  std::size_t rowsDB;
  double indX;
  double earlyAbandon;  // host values; isZero makes them switches
  double tonormalize;
};

bool readInputs(Failure& failure, const mxArray* const prhs[], Inputs& in) {
  const mxArray* X = prhs[0];
  const mxArray* DB = prhs[1];
  if (!checkMatrix(failure, "quorlex:badX", "X", X) ||
      !checkMatrix(failure, "quorlex:badDB", "DB", DB))
    return false;
  in.rowsX = mxGetM(X);
  in.dimension = mxGetN(X);
  in.rowsDB = mxGetM(DB);
  if (!checkCount(failure, "X", "rows", in.rowsX) ||
      !checkCount(failure, "X", "columns", in.dimension) ||
      !checkCount(failure, "DB", "rows", in.rowsDB))
    return false;
  // Only the first `dimension` columns of DB are read; a DB without rows
  // has nothing to read.
  const std::size_t columnsDB = mxGetN(DB);
  if (in.rowsDB > 0 && columnsDB < in.dimension) {
    failure.id = "quorlex:narrowDB";
    say(failure, "DB must have at least as many columns as X (%zu), but it has %zu", in.dimension,
        columnsDB);
    return false;
  }
  if (!readScalar(failure, "quorlex:badIndX", "indX", prhs[2], in.indX) ||
      !readScalar(failure, "quorlex:badEarlyAbandon", "earlyAbandon", prhs[3], in.earlyAbandon) ||
      !readScalar(failure, "quorlex:badTonormalize", "tonormalize", prhs[4], in.tonormalize))
    return false;
  in.valuesX = mxGetPr(X);
  in.valuesDB = mxGetPr(DB);
  return true;
}

// A row set holding a host matrix's first `dimension` columns. The host
// keeps values column by column: row r, column c stands at c * rows + r.
quorlex::OwnedRowSet rowsOf(const double* values, std::size_t rows, std::size_t dimension) {
  const auto rowCount = static_cast<std::int32_t>(rows);
  quorlex::OwnedRowSet set(quorlex::allocRows(rowCount, static_cast<std::int32_t>(dimension)),
                           rowCount);
  for (std::size_t c = 0; c < dimension; ++c)
    for (std::size_t r = 0; r < rows; ++r) set.get()[r][c] = values[c * rows + r];
  return set;
}

// Runs the search on copies of the inputs; every block it makes is released
// before it returns, on every path.
bool search(Failure& failure, const Inputs& in, double out[4]) {
  try {
    const quorlex::OwnedRowSet X = rowsOf(in.valuesX, in.rowsX, in.dimension);
    const quorlex::OwnedRowSet DB = rowsOf(in.valuesDB, in.rowsDB, in.dimension);
    const std::unique_ptr<quorlex::NearestPairResult> result = quorlex::findNearestPair(
        X.get(), static_cast<std::int32_t>(in.rowsX), in.indX, DB.get(),
        static_cast<std::int32_t>(in.rowsDB), static_cast<std::int32_t>(in.dimension),
        quorlex::isZero(in.earlyAbandon), quorlex::isZero(in.tonormalize),
        quorlex::hostStopCheck());
    out[0] = result->posX;
    out[1] = result->posDB;
    out[2] = result->dist;
    out[3] = result->operations;
    return true;
  } catch (const std::bad_alloc&) {
    failure.id = "quorlex:outOfMemory";
    say(failure, "not enough memory to search %zu rows of X against %zu rows of DB of dimension %zu",
        in.rowsX, in.rowsDB, in.dimension);
  } catch (const quorlex::Interrupted& stopped) {
    failure.id = "quorlex:interrupted";
    say(failure, "%s", stopped.what());
  } catch (...) {
    failure.id = "quorlex:internal";
    say(failure, "the search failed unexpectedly");
  }
  return false;
}

}  // namespace

// Not noexcept: the host's error operation may unwind through this frame.
extern "C" QUORLEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  static_cast<void>(nlhs);  // the first slot is filled whatever was asked for
  if (nrhs < 5) {
    mexErrMsgIdAndTxt("quorlex:usage", "%s", kUsage);
    return;
  }
  Failure failure;
  Inputs in{};
  double out[4];
  if (!readInputs(failure, prhs, in) || !search(failure, in, out)) {
    mexErrMsgIdAndTxt(failure.id, "%s", failure.message);
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(4, 1, mxREAL);
  double* values = mxGetPr(plhs[0]);
  for (int k = 0; k < 4; ++k) values[k] = out[k];
}
