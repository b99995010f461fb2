/* What tests use of the stand-in host besides the host operations: making
 * inputs of any kind, calling a module's entry point the way a host does,
 * and looking at what the call left behind. */
#ifndef QUORLEX_STAND_IN_HOST_H
#define QUORLEX_STAND_IN_HOST_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  standInDouble,
  standInSingle,
  standInInt8,
  standInUint16,
  standInInt32,
  standInLogical,
  standInChar,
  standInCell,
  standInStruct
} StandInClass;

enum {
  standInComplex = 1,
  standInSparse = 2,
  /* Shape only, no values: for sizes too large to hold. Reading its values
   * is a fault of the caller. */
  standInUnbacked = 4
};

/* Part of the matrix operations (libmx). */

/* A new array of the given class, dimensions (ndim >= 2) and flags, its
 * values all 0. Released with mxDestroyArray. */
QUORLEX_HOST_API mxArray* standInCreateArray(StandInClass classId, mwSize ndim, const mwSize* dims,
                                             int flags);
/* The values of any numeric, logical or char array, column by column, each
 * held as a double (an int8 value, a logical 0 or 1, a character code);
 * NULL when it holds none. For tests to fill inputs. */
QUORLEX_HOST_API double* standInValues(mxArray* array);
/* Arrays made and not yet destroyed. */
QUORLEX_HOST_API long standInLiveArrays(void);
/* Matrix operations called so far, of any kind. */
QUORLEX_HOST_API long standInMatrixCalls(void);

/* Part of the error and call operations (libmex). */

typedef void (*StandInEntryPoint)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
/* Calls `entry` as a host does. Returns 0 when it returned normally and 1
 * when it called an error operation; that operation then jumped back here
 * (longjmp) without returning to the module. */
QUORLEX_HOST_API int standInCallMex(StandInEntryPoint entry, int nlhs, mxArray* plhs[], int nrhs,
                                    const mxArray* prhs[]);
/* The identifier ("" when none was given) and the message of the error
 * reported by the last standInCallMex, both "" when it returned normally. */
QUORLEX_HOST_API const char* standInLastErrorId(void);
QUORLEX_HOST_API const char* standInLastErrorMessage(void);

/* What the last standInCallMex printed (mexPrintf), and the commands it
 * had evaluated (mexEvalString), each followed by a newline; "" for none.
 * The stand-in keeps both and shows nothing. */
QUORLEX_HOST_API const char* standInPrinted(void);
QUORLEX_HOST_API const char* standInEvaluated(void);

/* What mexCallMATLABWithTrap answers for the host function `name`: the
 * array `answer` makes, handed back as the call's one output, or a failed
 * call when it makes NULL. A NULL `answer` takes the name back; a name
 * without an answer fails. */
typedef mxArray* (*StandInHostFunction)(void);
QUORLEX_HOST_API void standInDefineFunction(const char* name, StandInHostFunction answer);
/* mexCallMATLABWithTrap calls made for `name` so far. */
QUORLEX_HOST_API long standInFunctionCalls(const char* name);

#ifdef __cplusplus
}
#endif

#endif
