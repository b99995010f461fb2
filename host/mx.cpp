// The stand-in host's matrix operations. Arrays live in malloc'd memory, so
// a test that counts the module's allocations (operator new) sees only the
// module's. An operation used in a way the gateway must never use it
// (reading values of an array it should have refused) stops the process
// with a message: that is a fault in the caller, not an input error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stand_in_host.h"

struct mxArray_tag {
  StandInClass classId;
  int flags;
  mwSize ndim;
  mwSize* dims;
  double* values;  // numel doubles, or NULL when it holds none or is unbacked
};

namespace {

long liveArrays = 0;
long matrixCalls = 0;

[[noreturn]] void misuse(const char* what, const mxArray* array) {
  std::fprintf(stderr, "stand-in host: %s (a %s array)\n", what,
               array == nullptr ? "NULL" : mxGetClassName(array));
  std::abort();
}

const mxArray* touched(const mxArray* array) {
  ++matrixCalls;
  if (array == nullptr) misuse("NULL array handed to a matrix operation", array);
  return array;
}

mwSize elementCount(mwSize ndim, const mwSize* dims) {
  mwSize count = 1;
  for (mwSize k = 0; k < ndim; ++k) {
    if (dims[k] != 0 && count > static_cast<mwSize>(-1) / dims[k])
      misuse("array size overflows", nullptr);
    count *= dims[k];
  }
  return count;
}

bool holdsValues(const mxArray* array) {
  return array->classId != standInCell && array->classId != standInStruct;
}

}  // namespace

extern "C" {

mxArray* standInCreateArray(StandInClass classId, mwSize ndim, const mwSize* dims, int flags) {
  ++matrixCalls;
  if (ndim < 2) misuse("an array has at least two dimensions", nullptr);
  mxArray* array = static_cast<mxArray*>(std::calloc(1, sizeof(mxArray)));
  mwSize* shape = static_cast<mwSize*>(std::calloc(ndim, sizeof(mwSize)));
  if (array == nullptr || shape == nullptr) misuse("out of memory", nullptr);
  std::memcpy(shape, dims, ndim * sizeof(mwSize));
  *array = mxArray{classId, flags, ndim, shape, nullptr};
  const mwSize count = elementCount(ndim, dims);
  if (holdsValues(array) && !(flags & standInUnbacked) && count > 0) {
    array->values = static_cast<double*>(std::calloc(count, sizeof(double)));
    if (array->values == nullptr) misuse("out of memory", nullptr);
  }
  ++liveArrays;
  return array;
}

double* standInValues(mxArray* array) { return touched(array)->values; }

long standInLiveArrays(void) { return liveArrays; }

long standInMatrixCalls(void) { return matrixCalls; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  const mwSize dims[2] = {m, n};
  return standInCreateArray(standInDouble, 2, dims, complexity == mxCOMPLEX ? standInComplex : 0);
}

void mxDestroyArray(mxArray* array) {
  ++matrixCalls;
  if (array == nullptr) return;
  std::free(array->values);
  std::free(array->dims);
  std::free(array);
  --liveArrays;
}

// Only full real double arrays hand out their values: the gateway refuses
// every other kind before it reads values.
double* mxGetPr(const mxArray* array) {
  touched(array);
  if (array->classId != standInDouble || array->flags != 0)
    misuse("mxGetPr on an array that is not a full real double one", array);
  return array->values;
}

size_t mxGetM(const mxArray* array) { return touched(array)->dims[0]; }

size_t mxGetN(const mxArray* array) {
  touched(array);
  return elementCount(array->ndim - 1, array->dims + 1);
}

double mxGetScalar(const mxArray* array) {
  touched(array);
  if (array->values == nullptr) misuse("mxGetScalar on an array without values", array);
  return array->values[0];
}

bool mxIsDouble(const mxArray* array) { return touched(array)->classId == standInDouble; }

bool mxIsComplex(const mxArray* array) { return (touched(array)->flags & standInComplex) != 0; }

bool mxIsSparse(const mxArray* array) { return (touched(array)->flags & standInSparse) != 0; }

bool mxIsNumeric(const mxArray* array) {
  switch (touched(array)->classId) {
    case standInDouble:
    case standInSingle:
    case standInInt8:
    case standInUint16:
    case standInInt32:
      return true;
    default:
      return false;
  }
}

bool mxIsLogical(const mxArray* array) { return touched(array)->classId == standInLogical; }

size_t mxGetNumberOfElements(const mxArray* array) {
  touched(array);
  return elementCount(array->ndim, array->dims);
}

mwSize mxGetNumberOfDimensions(const mxArray* array) { return touched(array)->ndim; }

const mwSize* mxGetDimensions(const mxArray* array) { return touched(array)->dims; }

const char* mxGetClassName(const mxArray* array) {
  static const char* const names[] = {"double",  "single", "int8", "uint16", "int32",
                                      "logical", "char",   "cell", "struct"};
  return names[touched(array)->classId];
}

}  // extern "C"
