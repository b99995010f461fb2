// The matrix profile's fast pass one diagonal at a time: for processors
// without a vector kernel here, and as a reference lane count in tests.
#include "core/kernels/profile_kernel.h"

namespace quorlex {

void scanProfileTaskScalar(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  scanProfileTask<ScalarLanes>(pass, task, bests);
}

void sumProfileCandidatesScalar(const ProfilePass& pass, RowBests& bests) {
  sumCandidates<ScalarLanes>(pass, bests);
}

}  // namespace quorlex
