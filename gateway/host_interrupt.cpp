#include "gateway/host_interrupt.h"

#ifdef QUORLEX_OCTAVE_INTERRUPT
#include <csignal>

#include <octave/octave-config.h>
#include <octave/quit.h>
#include <octave/sighandlers.h>
#endif

namespace quorlex {

#ifdef QUORLEX_OCTAVE_INTERRUPT
namespace {

// Octave's signal handler only raises octave_signal_caught, for Ctrl-C and
// for other signals alike (a child process ending, SIGUSR1, SIGPIPE, ...).
// Octave's own response to them tells an interrupt (octave_interrupt_state
// then counts it) from the rest, which it deals with as usual; both flags
// are left for Octave, which resets them when the call's error reaches a
// try or the prompt. On SIGTERM or SIGHUP the response saves the workspace
// and throws to end the process; that cannot pass through the search, so
// the call stops as for Ctrl-C.
bool octaveInterruptPending(void*) {
  if (octave_signal_caught == 0) return false;
  try {
    octave::respond_to_pending_signals();
  } catch (...) {
    return true;
  }
  return octave_interrupt_state > 0;
}

}  // namespace

StopCheck hostStopCheck() { return StopCheck{octaveInterruptPending, nullptr}; }
#else
// The other hosts (MATLAB, whose modules here import only libmx and libmex;
// our stand-in host) offer no way to ask: a call runs to its end.
StopCheck hostStopCheck() { return StopCheck{}; }
#endif

}  // namespace quorlex
