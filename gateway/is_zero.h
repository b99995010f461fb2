// How a host value becomes one of the search's switches.
#pragma once

namespace quorlex {

// An ordered equality test with 0.0: true for 0.0 and -0.0, false for every
// other value, subnormals and NaN included. A switch is isZero of its host
// value, so 0 switches a feature on.
inline bool isZero(double value) { return value == 0.0; }

}  // namespace quorlex
