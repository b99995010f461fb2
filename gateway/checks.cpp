/*
 * Each check or reader returns true with the caller's Failure untouched, or false after decide has
 * set the identifier and say has appended text. Entry points can therefore chain them with && and
 * hand the Failure to report, which alone here calls the host's error operation. readMatrices
 * turns the two host arrays into counts and borrowed pointers into their data. The result makers
 * first probe for memory with plain allocations and only then ask the host for matrices.
 */
#include "gateway/checks.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

namespace quorlex {

void decide(Failure& failure, const char* mnemonic) {
  // snprintf cuts the identifier to 63 characters and a terminator. A later call replaces the
  // identifier but leaves the message alone.
  std::snprintf(failure.id, sizeof failure.id, "%s:%s", failure.function, mnemonic);
}

void say(Failure& failure, const char* format, ...) {
  // used counts the characters wanted, not those stored, so it can pass the buffer's end. With
  // used at 310 of 320, a 20-character text stores 9 characters and a terminator and moves used to
  // 330. This test then drops later text and keeps the subtraction below from wrapping.
  if (failure.used >= sizeof failure.message) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(failure.message + failure.used, sizeof failure.message - failure.used,
                               format, args);
  va_end(args);
  if (n > 0) failure.used += static_cast<std::size_t>(n);
}

void describe(Failure& failure, const mxArray* array) {
  const mwSize* dims = mxGetDimensions(array);
  const mwSize ndim = mxGetNumberOfDimensions(array);
  for (mwSize k = 0; k < ndim; ++k)
    say(failure, k == 0 ? "%llu" : "x%llu", static_cast<unsigned long long>(dims[k]));
  if (mxIsSparse(array)) say(failure, " sparse");
  if (mxIsComplex(array)) say(failure, " complex");
  say(failure, " %s", mxGetClassName(array));
}

bool refuse(Failure& failure, const char* mnemonic, const char* name, const char* expected,
            const mxArray* array) {
  decide(failure, mnemonic);
  say(failure, "%s must be %s, but it is a ", name, expected);
  describe(failure, array);
  return false;
}

bool checkMatrix(Failure& failure, const char* mnemonic, const char* name, const mxArray* array) {
  // mxGetN multiplies all dimensions after the first, so an array of three dimensions would
  // otherwise pass for a wide matrix. Empty matrices are accepted.
  if (mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
      mxGetNumberOfDimensions(array) == 2)
    return true;
  return refuse(failure, mnemonic, name, "a full real double matrix", array);
}

bool isRealScalar(const mxArray* array) {
  return (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array) &&
         !mxIsSparse(array) && mxGetNumberOfElements(array) == 1;
}

bool readScalar(Failure& failure, const char* mnemonic, const char* name, const mxArray* array,
                double& value) {
  if (isRealScalar(array)) {
    value = mxGetScalar(array);
    return true;
  }
  return refuse(failure, mnemonic, name, "a real numeric or logical scalar", array);
}

bool readProgress(Failure& failure, const mxArray* array, bool& on) {
  if (isRealScalar(array)) {
    const double value = mxGetScalar(array);
    // on is written even when the value is refused: 2 or NaN leaves it false and falls through to
    // the message.
    on = value == 1.0;
    if (on || value == 0.0) return true;
  }
  decide(failure, "badProgress");
  say(failure, "progress must be true or false (1 or 0), but it is a ");
  describe(failure, array);
  if (isRealScalar(array)) say(failure, " of value %.17g", mxGetScalar(array));
  return false;
}

namespace {

// Row sets carry their counts as 32-bit signed integers.
bool checkCount(Failure& failure, const char* name, const char* what, std::size_t count) {
  if (count <= static_cast<std::size_t>(INT32_MAX)) return true;
  decide(failure, "tooLarge");
  say(failure, "%s has %zu %s; at most %d are supported", name, count, what, INT32_MAX);
  return false;
}

}  // namespace

bool readMatrices(Failure& failure, const mxArray* X, const mxArray* DB, HostMatrices& matrices) {
  if (!checkMatrix(failure, "badX", "X", X) || !checkMatrix(failure, "badDB", "DB", DB))
    return false;
  matrices.rowsX = mxGetM(X);
  matrices.dimension = mxGetN(X);
  matrices.rowsDB = mxGetM(DB);
  if (!checkCount(failure, "X", "rows", matrices.rowsX) ||
      !checkCount(failure, "X", "columns", matrices.dimension) ||
      !checkCount(failure, "DB", "rows", matrices.rowsDB))
    return false;
  // Only the first `dimension` columns of DB are read; a DB without rows
  // has nothing to read.
  const std::size_t columnsDB = mxGetN(DB);
  // With three columns in X, a 10x2 DB is refused while a 0x0 DB passes.
  if (matrices.rowsDB > 0 && columnsDB < matrices.dimension) {
    decide(failure, "narrowDB");
    say(failure, "DB must have at least as many columns as X (%zu), but it has %zu",
        matrices.dimension, columnsDB);
    return false;
  }
  matrices.valuesX = mxGetPr(X);
  matrices.valuesDB = mxGetPr(DB);
  return true;
}

// The message goes through "%s" so that a percent sign in it is not read as a format.
void report(const Failure& failure) { mexErrMsgIdAndTxt(failure.id, "%s", failure.message); }

void sayResultDidNotFit(Failure& failure, double rows, double columns) {
  // The product is taken in doubles because the byte count may not fit a size_t.
  say(failure, "not enough memory for the %.17g-by-%.17g result (%.17g bytes)", rows, columns,
      rows * columns * static_cast<double>(sizeof(double)));
}

namespace {

// Whether two blocks of each of `count` matrices' size can be had at once now.
bool resultsCanBeHad(int count, std::size_t rows, std::size_t columns) {
  constexpr std::size_t kMostValues = PTRDIFF_MAX / sizeof(double);
  // Dividing avoids overflow in the product, and zero columns skip the division. With 64-bit
  // sizes, 2^32 rows by 2^28 columns is refused, since the quotient is 2^32 - 1.
  if (columns != 0 && rows > kMostValues / columns) return false;
  const std::size_t bytes = rows * columns * sizeof(double);
  // Six slots hold two blocks for each of three matrices, so count must not exceed 3. Unfilled
  // slots stay null, which operator delete ignores.
  void* blocks[6] = {};
  bool had = true;
  for (int b = 0; b < 2 * count && had; ++b) {
    blocks[b] = ::operator new(bytes, std::nothrow);
    had = blocks[b] != nullptr;
  }
  // Blocks are released only after the last attempt, so they have to fit together.
  for (void* block : blocks) ::operator delete(block);
  return had;
}

}  // namespace

bool newResultMatrices(Failure& failure, int count, std::size_t rows, std::size_t columns,
                       mxArray** results) {
  if (!resultsCanBeHad(count, rows, columns)) {
    decide(failure, "outOfMemory");
    return false;
  }
  for (int r = 0; r < count; ++r) results[r] = mxCreateDoubleMatrix(rows, columns, mxREAL);
  return true;
}

mxArray* newResultMatrix(Failure& failure, std::size_t rows, std::size_t columns) {
  mxArray* result = nullptr;
  if (newResultMatrices(failure, 1, rows, columns, &result)) return result;
  sayResultDidNotFit(failure, static_cast<double>(rows), static_cast<double>(columns));
  return nullptr;
}

void sayMatricesDidNotFit(Failure& failure, const HostMatrices& matrices) {
  say(failure, "not enough memory to search %zu rows of X against %zu rows of DB of dimension %zu",
      matrices.rowsX, matrices.rowsDB, matrices.dimension);
}

}  // namespace quorlex
