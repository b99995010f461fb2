// The stand-in host's error operations. Like a real host's, they end the
// module's call and never come back to it: they record the error and jump
// (longjmp) to the standInCallMex that made the call. longjmp rather than a
// C++ throw, because exceptions cannot cross separately built Windows DLLs;
// so the module must hold nothing that needs destroying when it reports.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stand_in_host.h"

namespace {

std::jmp_buf* armed = nullptr;  // the standInCallMex currently running, if any
char lastId[128];
char lastMessage[1024];

// The error reported must fit, and an identifier has the form
// "component:mnemonic"; anything else is a fault of the module.
// lastMessage already holds the formatted message, `length` long.
[[noreturn]] void endCall(const char* id, int length) {
  const bool idFits = std::strlen(id) < sizeof lastId;
  const bool idWellFormed = id[0] == '\0' || (std::strchr(id, ':') != nullptr && id[0] != ':');
  if (armed == nullptr || length < 0 || static_cast<std::size_t>(length) >= sizeof lastMessage ||
      !idFits || !idWellFormed) {
    std::fprintf(stderr, "stand-in host: bad error report (id '%s', message '%s')\n", id,
                 lastMessage);
    std::abort();
  }
  std::strcpy(lastId, id);
  std::longjmp(*armed, 1);
}

}  // namespace

extern "C" {

int standInCallMex(StandInEntryPoint entry, int nlhs, mxArray* plhs[], int nrhs,
                   const mxArray* prhs[]) {
  std::jmp_buf here;
  std::jmp_buf* const outer = armed;
  lastId[0] = '\0';
  lastMessage[0] = '\0';
  armed = &here;
  if (setjmp(here) != 0) {
    armed = outer;
    return 1;
  }
  entry(nlhs, plhs, nrhs, prhs);
  armed = outer;
  return 0;
}

const char* standInLastErrorId(void) { return lastId; }

const char* standInLastErrorMessage(void) { return lastMessage; }

void mexErrMsgTxt(const char* message) { mexErrMsgIdAndTxt("", "%s", message); }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(lastMessage, sizeof lastMessage, format, args);
  va_end(args);
  endCall(id, length);
}

}  // extern "C"
