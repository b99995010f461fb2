// The stand-in host's error operations, its output and its calls of host functions.
// Like a real host's, the error operations end the module's call and never
// come back to it: they record the error and jump (longjmp) to the
// standInCallMex that made the call. longjmp rather than a C++ throw,
// because exceptions cannot cross separately built Windows DLLs; so the
// module must hold nothing that needs destroying when it reports. Both are
// for the thread that called the module only: a module's worker thread
// never calls the host.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "stand_in_host.h"

namespace {

std::jmp_buf* armed = nullptr;  // the standInCallMex currently running, if any
std::thread::id caller;         // the thread that made it
char lastId[128];
char lastMessage[1024];
// What the last call printed and had evaluated, in fixed buffers: the
// stand-in allocates nothing with operator new.
struct Output {
  char text[16384];
  std::size_t used;
};
Output printed, evaluated;

void append(Output& output, const char* text, std::size_t length, const char* operation) {
  if (length >= sizeof output.text - output.used) {
    std::fprintf(stderr, "stand-in host: %s: more output than the stand-in keeps\n", operation);
    std::abort();
  }
  std::memcpy(output.text + output.used, text, length + 1);
  output.used += length;
}

// A call operation used where a host would not allow it.
[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "stand-in host: %s\n", what);
  std::abort();
}

void checkCallingThread(const char* operation) {
  if (armed != nullptr && std::this_thread::get_id() != caller) {
    std::fprintf(stderr, "stand-in host: %s called from a thread other than the caller's\n",
                 operation);
    std::abort();
  }
}

struct HostFunction {
  char name[64];
  StandInHostFunction answer;
  long calls;
};
HostFunction functions[8];

HostFunction* functionNamed(const char* name) {
  for (HostFunction& f : functions)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// The error reported must fit, and an identifier has the form
// "component:mnemonic"; anything else is a fault of the module.
// lastMessage already holds the formatted message, `length` long.
[[noreturn]] void endCall(const char* id, int length) {
  checkCallingThread("an error operation");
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
  printed.used = evaluated.used = 0;
  printed.text[0] = evaluated.text[0] = '\0';
  armed = &here;
  caller = std::this_thread::get_id();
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

const char* standInPrinted(void) { return printed.text; }

const char* standInEvaluated(void) { return evaluated.text; }

int mexPrintf(const char* format, ...) {
  if (armed == nullptr) misuse("mexPrintf outside any call");
  checkCallingThread("mexPrintf");
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text)
    misuse("mexPrintf: the stand-in prints up to 1023 characters at a time");
  append(printed, text, static_cast<std::size_t>(length), "mexPrintf");
  return length;
}

int mexEvalString(const char* command) {
  if (armed == nullptr) misuse("mexEvalString outside any call");
  checkCallingThread("mexEvalString");
  append(evaluated, command, std::strlen(command), "mexEvalString");
  append(evaluated, "\n", 1, "mexEvalString");
  return 0;
}

void standInDefineFunction(const char* name, StandInHostFunction answer) {
  HostFunction* f = functionNamed(name);
  if (f == nullptr) f = functionNamed("");
  if (f == nullptr || std::strlen(name) >= sizeof f->name || name[0] == '\0')
    misuse("standInDefineFunction: no room for the name");
  std::strcpy(f->name, answer != nullptr ? name : "");
  f->answer = answer;
  f->calls = 0;
}

long standInFunctionCalls(const char* name) {
  const HostFunction* f = functionNamed(name);
  return f != nullptr && name[0] != '\0' ? f->calls : 0;
}

// Answers only what the module asks: one output, no inputs.
mxArray* mexCallMATLABWithTrap(int nargout, mxArray* argout[], int nargin, mxArray* argin[],
                               const char* name) {
  static_cast<void>(argin);
  if (armed == nullptr) misuse("mexCallMATLABWithTrap outside any call");
  checkCallingThread("mexCallMATLABWithTrap");
  if (nargout != 1 || nargin != 0 || argout == nullptr || name == nullptr)
    misuse("mexCallMATLABWithTrap: the stand-in answers one output for no inputs");
  HostFunction* f = name[0] != '\0' ? functionNamed(name) : nullptr;
  mxArray* answer = nullptr;
  if (f != nullptr) {
    ++f->calls;
    answer = f->answer();
  }
  if (answer == nullptr) {
    const mwSize one[2] = {1, 1};
    return standInCreateArray(standInStruct, 2, one, 0);  // the error object
  }
  argout[0] = answer;
  return nullptr;
}

}  // extern "C"
