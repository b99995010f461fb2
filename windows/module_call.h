// Loading a Windows module at run time as a host does (LoadLibrary,
// GetProcAddress), for the Windows test hosts, which call its entry point
// through libmex.dll (tests/support/entry_call.h); and its call with no
// address space left.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/entry_call.h"
#include "tests/support/entry_checks.h"

namespace quorlex_test {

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

// A test host's main: MODULE, and GENERATED_TABLE unless `generatedTable`
// is null, on the command line; the module's entry point into `entry`,
// then every test.
inline int runTestHost(int argc, char** argv, StandInEntryPoint& entry,
                       std::string* generatedTable = nullptr) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2 || argc > (generatedTable != nullptr ? 3 : 2)) {
    std::fprintf(stderr, "usage: %s MODULE%s\n", argv[0],
                 generatedTable != nullptr ? " [GENERATED_TABLE]" : "");
    return 2;
  }
  entry = loadEntryPoint(argv[1]);
  if (entry == nullptr) return 1;
  if (argc == 3 && generatedTable != nullptr) *generatedTable = argv[2];
  return RUN_ALL_TESTS();
}

// With no address space left, the module's std::bad_alloc must be caught
// inside the DLL (its own copy of libstdc++ and of the unwinder) and become
// the host's error `id` with `message`, the output matrix destroyed; with
// the space given back, the same call succeeds: everything was released.
inline void expectOutOfAddressSpaceError(StandInEntryPoint entry,
                                         const std::vector<const mxArray*>& inputs,
                                         const std::string& id, const std::string& message) {
  EntryOutcome outcome;
  {
    const AddressSpaceHog hog;
    outcome = callEntryPoint(entry, inputs);
  }
  expectCallError(outcome, id, message);
  EXPECT_EQ(0, callEntryPoint(entry, inputs).status);
}

}  // namespace quorlex_test
