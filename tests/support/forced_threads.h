// The thread count a test forces on the modules built for tests: the
// environment variable QUORLEX_TEST_THREADS, in the C runtime's environment
// that the module reads too.
#pragma once

#include <cstdlib>
#include <string>

namespace quorlex_test {

// QUORLEX_TEST_THREADS set; "" counts as unset.
inline void setForcedThreads(const std::string& value) {
#if defined(_WIN32)
  _putenv_s("QUORLEX_TEST_THREADS", value.c_str());
#else
  setenv("QUORLEX_TEST_THREADS", value.c_str(), 1);
#endif
}

// QUORLEX_TEST_THREADS for the duration of a test.
class ForcedThreads {
public:
  explicit ForcedThreads(int count) { setForcedThreads(std::to_string(count)); }
  ~ForcedThreads() { setForcedThreads(""); }
  ForcedThreads(const ForcedThreads&) = delete;
  ForcedThreads& operator=(const ForcedThreads&) = delete;
};

}  // namespace quorlex_test
