// The rule of the progress lines, on a fake clock and a fake count: a call's
// work done at a steady rate, asked at the poll intervals of a call on
// several threads (every 2 ms) and on one thread (between stretches of
// work, up to seconds apart).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway/progress.h"

namespace {

using quorlex::ProgressLines;

// Seconds of "m:ss" or "h:mm:ss"; -1 for anything else.
double secondsOf(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &end) == 3) return h * 3600.0 + m * 60 + s;
  if (std::sscanf(text.c_str(), "%d:%d%c", &m, &s, &end) == 2) return m * 60.0 + s;
  return -1;
}

struct Line {
  double at;     // when it was printed
  double share;  // percent
  double sofar;
  std::string left;
};

// A progress line: " 37.5% done, 0:03 so far, 0:05 left".
bool parse(const char* text, double at, Line& line) {
  char sofar[32], left[32], end = 0;
  if (std::sscanf(text, "%lf%% done, %31s so far, %31s left%c", &line.share, sofar, left, &end) != 3)
    return false;
  line.sofar = secondsOf(sofar);
  line.left = left;
  line.at = at;
  return line.sofar >= 0 && (line.left == "--" || secondsOf(line.left) >= 0);
}

struct Case {
  const char* what;
  double poll;     // seconds between questions
  double seconds;  // the whole call's work at a steady rate
  std::uint64_t total;
};

TEST(ProgressLines, NothingBeforeTheDelayThenALineASecondMonotoneAndAllAtTheEnd) {
  const Case cases[] = {
      {"several threads", 0.002, 9.5, 1000000},
      {"one thread, short stretches", 0.35, 6.2, 5000},
      {"one thread, long stretches", 1.7, 12.0, std::uint64_t{1} << 62},
      {"a slow start", 0.002, 450.0, 1000000},  // under 1% for 4.5 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressLines lines;
    std::vector<Line> printed;
    double t = 0.0;
    for (long step = 0; t < c.seconds; t = ++step * c.poll) {
      const auto done = static_cast<std::uint64_t>(static_cast<double>(c.total) * (t / c.seconds));
      const char* text = lines.at(t, done, c.total);
      if (text == nullptr) continue;
      Line line;
      ASSERT_TRUE(parse(text, t, line)) << text;
      printed.push_back(line);
      if (t > 460) break;  // the slow start: enough seen
    }
    ASSERT_FALSE(printed.empty());
    EXPECT_GE(printed.front().at, quorlex::kProgressDelay);
    for (std::size_t n = 0; n < printed.size(); ++n) {
      const Line& l = printed[n];
      EXPECT_EQ(std::floor(l.at), l.sofar);
      EXPECT_LT(l.share, 100.0) << "at " << l.at;
      const double expectedShare = 100.0 * l.at / c.seconds;
      EXPECT_LE(l.share, expectedShare + 1e-9);
      EXPECT_GT(l.share, expectedShare - 0.11);
      if (l.share < 1.0) {
        EXPECT_EQ("--", l.left) << "at " << l.at;
      } else {
        // The rate is steady: the estimate is the time left, rounded up.
        EXPECT_NEAR(c.seconds - l.at, secondsOf(l.left), 1.0) << "at " << l.at;
      }
      if (n == 0) continue;
      EXPECT_GE(l.share, printed[n - 1].share);
      // A line in each whole second at most, and one in every second that
      // has a question in it.
      EXPECT_GT(std::floor(l.at), std::floor(printed[n - 1].at));
      EXPECT_LE(l.at - printed[n - 1].at, std::max(1.0, c.poll) + c.poll + 1e-9);
    }
    if (c.seconds < 100) {
      const char* last = lines.last(c.seconds, c.total, c.total);
      ASSERT_NE(nullptr, last);
      char expected[64];
      std::snprintf(expected, sizeof expected, "100.0%% done in 0:%02d",
                    static_cast<int>(c.seconds));
      EXPECT_STREQ(expected, last);
    }
  }
}

TEST(ProgressLines, ACallWithinTheDelayPrintsNothing) {
  ProgressLines lines;
  for (double t = 0.0; t < quorlex::kProgressDelay; t += 0.01)
    EXPECT_EQ(nullptr, lines.at(t, static_cast<std::uint64_t>(t * 100), 200)) << t;
  EXPECT_EQ(nullptr, lines.last(1.999, 200, 200));
}

TEST(ProgressLines, SharesRoundDownAndLongTimesShowHours) {
  const std::uint64_t most = ~std::uint64_t{0};
  const struct {
    double at;
    std::uint64_t done, total;
    const char* line;
  } cases[] = {
      {2.0, most - 1, most, " 99.9% done, 0:02 so far, 0:01 left"},
      {2.5, 999, 1000, " 99.9% done, 0:02 so far, 0:01 left"},
      {3.0, 9, 1000, "  0.9% done, 0:03 so far, -- left"},
      {3725.0, 500, 1000, " 50.0% done, 1:02:05 so far, 1:02:05 left"},
      {59.9, 1, 3000, "  0.0% done, 0:59 so far, -- left"},
      {2.0, 0, 0, "100.0% done, 0:02 so far, 0:00 left"},
      {4.0, 10, 1000, "  1.0% done, 0:04 so far, 6:36 left"},
      {2.0, 1, 1000000000000000000, "  0.0% done, 0:02 so far, -- left"},
  };
  for (const auto& c : cases) {
    ProgressLines lines;
    const char* text = lines.at(c.at, c.done, c.total);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.line, text);
  }
  ProgressLines lines;
  EXPECT_STREQ("100.0% done in 1:01:01", lines.last(3661.5, 7, 7));
  EXPECT_STREQ(" 99.9% done in 0:02", lines.last(2.0, 999, 1000));
}

}  // namespace
