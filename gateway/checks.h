// What every entry point checks and how it reports: the record of an error
// decided and not yet reported, the host's matrices and scalars as the
// search takes them, and the one way an error reaches the host.
//
// Errors are decided first and reported last: an entry point checks its
// inputs, runs its search in a scope that owns everything it made and turns
// what the search throws into a Failure, leaves that scope, and only then
// reports. The host's error operation may not return (it may longjmp or
// throw), so nothing with a destructor is alive in the entry point's frame
// when it is called, and it is never called inside a try block.
#pragma once

#include <mex.h>

#include <cstddef>
#include <cstdio>  // on MinGW, defines __MINGW_PRINTF_FORMAT
#include <new>

#include "core/stop_check.h"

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

namespace quorlex {

// An error decided and not yet reported: plain data only. Its identifier is
// "<function>:<mnemonic>".
struct Failure {
  explicit Failure(const char* functionName) : function(functionName) {}
  const char* function;
  char id[64] = {};
  char message[320] = {};
  std::size_t used = 0;
};

// Names the error: function:mnemonic.
void decide(Failure& failure, const char* mnemonic);

// Appends to the message.
void say(Failure& failure, const char* format, ...) QUORLEX_PRINTF(2, 3);

// Appends what the user passed, e.g. "2x3 sparse complex double".
void describe(Failure& failure, const mxArray* array);

// Decides `mnemonic` with "<name> must be <expected>, but it is a <what>";
// returns false.
bool refuse(Failure& failure, const char* mnemonic, const char* name, const char* expected,
            const mxArray* array);

// A full real double two-dimensional array; refused as `mnemonic` otherwise.
bool checkMatrix(Failure& failure, const char* mnemonic, const char* name, const mxArray* array);

// One element of any real numeric or logical class, full: what a scalar
// input may be.
bool isRealScalar(const mxArray* array);

// The value of a real numeric or logical scalar; refused as `mnemonic`
// otherwise.
bool readScalar(Failure& failure, const char* mnemonic, const char* name, const mxArray* array,
                double& value);

// The switch for progress lines (gateway/progress.h), the input after k:
// true or false, a real logical or numeric scalar of value 1 or 0;
// refused as badProgress otherwise.
bool readProgress(Failure& failure, const mxArray* array, bool& on);

// X and DB as the search reads them: column by column, DB's first
// `dimension` columns only.
struct HostMatrices {
  const double* valuesX;
  const double* valuesDB;
  std::size_t rowsX;
  std::size_t dimension;  // X's column count
  std::size_t rowsDB;
};

// Checks X and DB (badX, badDB, tooLarge, narrowDB) and reads their shapes.
bool readMatrices(Failure& failure, const mxArray* X, const mxArray* DB, HostMatrices& matrices);

// Hands a decided failure to the host's error operation, which ends the
// call. Call it with nothing alive that needs destroying.
void report(const Failure& failure);

// Runs `search` and turns what it throws into a decided failure: running
// out of memory (outOfMemory, the message from `sayWhatDidNotFit`), a stop
// the user asked for (interrupted), anything else (internal). Returns
// whether it returned normally.
template <typename Search, typename Say>
bool runGuarded(Failure& failure, Say&& sayWhatDidNotFit, Search&& search) noexcept {
  try {
    search();
    return true;
  } catch (const std::bad_alloc&) {
    decide(failure, "outOfMemory");
    sayWhatDidNotFit();
  } catch (const Interrupted&) {
    decide(failure, "interrupted");
    say(failure, "the search was interrupted");
  } catch (...) {
    decide(failure, "internal");
    say(failure, "the search failed unexpectedly");
  }
  return false;
}

// The out-of-memory message of a search of X against DB.
void sayMatricesDidNotFit(Failure& failure, const HostMatrices& matrices);

// runGuarded for a search of X against DB.
template <typename Search>
bool runSearch(Failure& failure, const HostMatrices& matrices, Search&& search) noexcept {
  return runGuarded(failure, [&] { sayMatricesDidNotFit(failure, matrices); }, search);
}

// The out-of-memory message of a rows-by-columns result of doubles.
void sayResultDidNotFit(Failure& failure, double rows, double columns);

// `count` (1 to 3) new rows-by-columns real double matrices for a call's
// results, made only once the memory for them can be had: false, with
// outOfMemory decided (and nothing said, for the caller to say what did not
// fit), when their size in bytes overflows (past PTRDIFF_MAX) or two blocks
// of each size cannot be obtained now, one for the matrix and one for the
// copy the host makes of it when the call returns (Octave 7.3 does). A
// host's own allocation that fails ends the call with the host's error,
// without the function's identifier, and in Octave the copy fails only
// after the whole search.
bool newResultMatrices(Failure& failure, int count, std::size_t rows, std::size_t columns,
                       mxArray** results);

// One such matrix, or null with outOfMemory decided and the result's size said.
mxArray* newResultMatrix(Failure& failure, std::size_t rows, std::size_t columns);

// The end of an entry point whose results are `count` new real double
// matrices: runs search(values), values[r] the r-th matrix's, and hands the
// matrices to the first output slots; when the search throws (see
// runGuarded), destroys them and reports the failure. Nothing with a
// destructor is alive here or may be in the caller's frame when the host's
// error operation is called.
template <typename Say, typename Search>
void answerInMatrices(Failure& failure, mxArray* plhs[], int count, mxArray* const* results,
                      Say&& sayWhatDidNotFit, Search&& search) {
  double* values[3] = {nullptr, nullptr, nullptr};
  for (int r = 0; r < count; ++r) values[r] = mxGetPr(results[r]);
  if (!runGuarded(failure, sayWhatDidNotFit, [&] { search(values); })) {
    for (int r = 0; r < count; ++r) mxDestroyArray(results[r]);
    report(failure);
    return;
  }
  for (int r = 0; r < count; ++r) plhs[r] = results[r];
}

// The same with one result.
template <typename Say, typename Search>
void answerInMatrix(Failure& failure, mxArray* plhs[], mxArray* result, Say&& sayWhatDidNotFit,
                    Search&& search) {
  answerInMatrices(failure, plhs, 1, &result, sayWhatDidNotFit,
                   [&](double* const* values) { search(values[0]); });
}

}  // namespace quorlex
