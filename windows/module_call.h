// Loading a Windows module at run time as a host does (LoadLibrary,
// GetProcAddress) and calling its entry point through libmex.dll, for the
// Windows test hosts.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/forced_threads.h"
#include "tests/support/host_error.h"
#include "tests/support/host_inputs.h"

namespace quorlex_test {

struct ModuleOutcome {
  int status = 0;  // 1: the call ended in the host's error operation
  std::string id;
  std::string message;
  Array result;        // what the first slot received
  long newArrays = 0;  // host arrays created and not destroyed
};

inline ModuleOutcome callModule(StandInEntryPoint entry, const std::vector<const mxArray*>& inputs) {
  mxArray* slots[1] = {nullptr};
  const long arraysBefore = standInLiveArrays();
  ModuleOutcome outcome;
  outcome.status = standInCallMex(entry, 1, slots, static_cast<int>(inputs.size()),
                                  const_cast<const mxArray**>(inputs.data()));
  outcome.newArrays = standInLiveArrays() - arraysBefore;
  outcome.id = standInLastErrorId();
  outcome.message = standInLastErrorMessage();
  outcome.result.reset(slots[0]);
  return outcome;
}

// The module's mexFunction, or NULL (said on stderr) when it cannot be
// loaded or has none. The module stays loaded.
inline StandInEntryPoint loadEntryPoint(const char* path) {
  const HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", path, GetLastError());
    return nullptr;
  }
  const FARPROC entry = GetProcAddress(module, "mexFunction");
  if (entry == nullptr) {
    std::fprintf(stderr, "%s has no export mexFunction\n", path);
    return nullptr;
  }
  // Through the generic function pointer type, which converts to any other.
  return reinterpret_cast<StandInEntryPoint>(reinterpret_cast<void (*)()>(entry));
}

// Reserves every free range of the process's address space, so that no
// allocation can succeed until it is released; costs no memory.
class AddressSpaceHog {
public:
  AddressSpaceHog() {
    ranges_.reserve(1 << 16);
    for (SIZE_T size = SIZE_T{1} << 30; size >= (SIZE_T{1} << 16); size /= 2)
      while (ranges_.size() < ranges_.capacity())
        if (void* range = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
          ranges_.push_back(range);
        else
          break;
  }
  ~AddressSpaceHog() {
    for (void* range : ranges_) VirtualFree(range, 0, MEM_RELEASE);
  }
  AddressSpaceHog(const AddressSpaceHog&) = delete;
  AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

private:
  std::vector<void*> ranges_;
};

}  // namespace quorlex_test
