#include "gateway/host_interrupt.h"

namespace quorlex {

// No host here offers a way to ask yet: a call runs to its end.
StopCheck hostStopCheck() { return StopCheck{}; }

}  // namespace quorlex
