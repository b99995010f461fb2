/* The host operations the quorlex gateway calls, as our stand-in host
 * provides them: the matrix operations (built as libmx) and the error and
 * call operations (built as libmex). Written from what the gateway needs. */
#ifndef QUORLEX_HOST_MEX_H
#define QUORLEX_HOST_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Empty for the in-process build; on Windows the two DLLs are built with
 * QUORLEX_HOST_BUILD defined and their users import from them. */
#if defined(_WIN32) && !defined(QUORLEX_HOST_STATIC)
#if defined(QUORLEX_HOST_BUILD)
#define QUORLEX_HOST_API __declspec(dllexport)
#else
#define QUORLEX_HOST_API __declspec(dllimport)
#endif
#else
#define QUORLEX_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray; /* opaque */
typedef size_t mwSize;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The module's entry point, called by the host. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Matrix operations (libmx). */
QUORLEX_HOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
QUORLEX_HOST_API void mxDestroyArray(mxArray* array);
QUORLEX_HOST_API double* mxGetPr(const mxArray* array);
QUORLEX_HOST_API size_t mxGetM(const mxArray* array);
QUORLEX_HOST_API size_t mxGetN(const mxArray* array);
QUORLEX_HOST_API double mxGetScalar(const mxArray* array);
QUORLEX_HOST_API bool mxIsDouble(const mxArray* array);
QUORLEX_HOST_API bool mxIsComplex(const mxArray* array);
QUORLEX_HOST_API bool mxIsSparse(const mxArray* array);
QUORLEX_HOST_API bool mxIsNumeric(const mxArray* array);
QUORLEX_HOST_API bool mxIsLogical(const mxArray* array);
QUORLEX_HOST_API size_t mxGetNumberOfElements(const mxArray* array);
QUORLEX_HOST_API mwSize mxGetNumberOfDimensions(const mxArray* array);
QUORLEX_HOST_API const mwSize* mxGetDimensions(const mxArray* array);
QUORLEX_HOST_API const char* mxGetClassName(const mxArray* array);

/* Error operations (libmex): they end the call and do not come back. */
QUORLEX_HOST_API void mexErrMsgTxt(const char* message);
QUORLEX_HOST_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

/* Prints to the host's output, as printf formats (libmex). */
QUORLEX_HOST_API int mexPrintf(const char* format, ...);
/* Evaluates the host command `command` (libmex); 0 when it ran. */
QUORLEX_HOST_API int mexEvalString(const char* command);

/* Calls the host function `name` with `nargin` inputs for `nargout`
 * outputs (libmex). Returns NULL when it succeeded, its outputs then in
 * argout, owned by the caller; when it failed, an error object owned by the
 * caller, and the call goes on. */
QUORLEX_HOST_API mxArray* mexCallMATLABWithTrap(int nargout, mxArray* argout[], int nargin,
                                                mxArray* argin[], const char* name);

#ifdef __cplusplus
}
#endif

#endif
