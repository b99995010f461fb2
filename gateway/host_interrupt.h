// The host's "has the user asked to stop?" (Ctrl-C), as the core's stop
// check. Hosts the module cannot ask get a check that never stops a call.
#pragma once

#include "core/stop_check.h"

namespace quorlex {

StopCheck hostStopCheck();

}  // namespace quorlex
