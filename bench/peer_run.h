// Runs a peer (octave-cli on a script, faiss_peer) as a process of its own and
// reads the lines it prints as "<tag> <median ms> <a> <b>".
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace quorlex_bench {

struct PeerRun {
  bool ran = false;
  double ms = 0;
  double a = -1, b = -1;  // what the peer prints after the time (e.g. a pair)
};

// Every tagged line of the peer's output by its tag; with showHeader the
// other lines (which library it loaded) are printed, indented. A peer that
// fails prints its command and output and gives no tags.
inline std::map<std::string, PeerRun> runPeer(const std::string& command, bool showHeader) {
  std::map<std::string, PeerRun> runs;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return runs;
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const bool failed = pclose(pipe) != 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    char tag[32];
    PeerRun run;
    if (!failed &&
        std::sscanf(line.c_str(), "%31s %lf %lf %lf", tag, &run.ms, &run.a, &run.b) == 4) {
      run.ran = true;
      runs[tag] = run;
    } else if (showHeader && !line.empty() &&
               line.find("ignoring const execution_exception") == std::string::npos) {
      std::printf("    | %s\n", line.c_str());
    }
  }
  if (failed) std::printf("    peer failed: %s\n%s", command.c_str(), output.c_str());
  return runs;
}

}  // namespace quorlex_bench
