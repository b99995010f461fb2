// A 32-bit Windows host for quorlex_mp's tests: it loads quorlex_mp.mexw32
// at run time as a host does, calls it on generated series through
// libmex.dll and holds what comes back, bit for bit, to the core's
// straightforward profiles built into this host (k places, a self-join's
// left and right profiles), on several thread counts.
//
//   quorlex_mp_win32_host MODULE
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/matrix_profile.h"
#include "stand_in_host.h"
#include "tests/support/bits.h"
#include "tests/support/entry_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/forced_threads.h"
#include "tests/support/host_inputs.h"
#include "tests/support/edge_values.h"
#include "windows/module_call.h"

namespace {

using quorlex_test::Array;
using quorlex_test::EntryOutcome;
using quorlex_test::ForcedThreads;
using quorlex_test::hostVector;
using quorlex_test::scalar;

StandInEntryPoint mexFunctionOfModule = nullptr;

struct SeriesInput {
  std::vector<double> rows;
  std::vector<double> columns;  // empty: a self-join
  int window;
  int exclusion;
  double tonormalize;  // the host's value: 0 switches normalization on
  int neighbours;      // k
  int outputs;         // P, L, R asked for (L and R of a self-join only)
};

// The bits of every output asked for, one after the other.
std::string expectedBits(const SeriesInput& c) {
  const bool selfJoin = c.columns.empty();
  const std::vector<double>& columns = selfJoin ? c.rows : c.columns;
  const quorlex::ProfileSearch search{c.rows.data(), static_cast<std::int32_t>(c.rows.size()),
                                      columns.data(), static_cast<std::int32_t>(columns.size()),
                                      c.window, selfJoin, c.exclusion, c.tonormalize == 0.0,
                                      c.neighbours};
  const std::size_t size = 2 * static_cast<std::size_t>(c.neighbours) *
                           (c.rows.size() - static_cast<std::size_t>(c.window) + 1);
  std::vector<double> out(3 * size);
  quorlex::findMatrixProfileLiteral(
      search, {out.data(), c.outputs > 1 ? out.data() + size : nullptr,
               c.outputs > 2 ? out.data() + 2 * size : nullptr});
  out.resize(static_cast<std::size_t>(c.outputs) * size);
  return quorlex_test::bitsOf(out);
}

// k follows TB, or [] for a self-join.
std::string moduleBits(const SeriesInput& c) {
  const Array T = hostVector(c.rows), m = scalar(c.window), zone = scalar(c.exclusion),
              on = scalar(c.tonormalize), TB = hostVector(c.columns, true),
              k = scalar(c.neighbours);
  std::vector<const mxArray*> inputs{T.get(), m.get(), zone.get(), on.get(), TB.get(), k.get()};
  const EntryOutcome outcome =
      quorlex_test::callEntryPoint(mexFunctionOfModule, inputs, c.outputs);
  const std::size_t rows = c.rows.size() - static_cast<std::size_t>(c.window) + 1;
  const std::size_t columns = 2 * static_cast<std::size_t>(c.neighbours);
  const std::string difference = quorlex_test::resultsDifference(outcome, c.outputs, rows, columns);
  if (!difference.empty()) return difference;
  std::string bits;
  for (int slot = 0; slot < c.outputs; ++slot)
    bits += quorlex_test::bitsOf(mxGetPr(quorlex_test::slotOf(outcome, slot)), rows * columns);
  return bits;
}

std::vector<SeriesInput> generatedSeries() {
  std::mt19937_64 rng(32);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<SeriesInput> inputs;
  for (int n = 0; n < 24; ++n) {
    SeriesInput c;
    const int length = 50 + 40 * (n % 5);
    double v = 0.0;
    for (int k = 0; k < length; ++k) {
      const int kind = n % 4;
      c.rows.push_back(kind == 0 ? v += step(rng)
                       : kind == 1 ? uniform(rng)
                       : kind == 2 ? 1e6 + uniform(rng)
                                   : static_cast<double>(k % 9));
    }
    if (n % 3 == 0) c.rows[static_cast<std::size_t>(length / 2)] = quorlex_test::kNaN;
    if (n % 6 == 1)
      for (int k = 0; k < 70; ++k) c.columns.push_back(uniform(rng));
    c.window = 1 + (n * 7) % 30;
    c.exclusion = (c.window + 3) / 4;
    c.tonormalize = n % 2 == 0 ? 0.0 : 1.0;
    c.neighbours = n % 4 == 3 ? 1 : 1 + (n * 5) % 9;
    c.outputs = c.columns.empty() ? 1 + n % 3 : 1;
    inputs.push_back(c);
  }
  return inputs;
}

TEST(WindowsProfileModule, GeneratedSeriesSameBitsOnEveryThreadCount) {
  const std::vector<SeriesInput> inputs = generatedSeries();
  for (const int threads : {1, 3, 16}) {
    const ForcedThreads forced(threads);
    for (std::size_t n = 0; n < inputs.size(); ++n)
      EXPECT_EQ(expectedBits(inputs[n]), moduleBits(inputs[n])) << "series " << n << ", "
                                                                << threads << " threads";
  }
}

TEST(WindowsProfileModule, AWindowLongerThanTheSeriesIsRefused) {
  const Array T = hostVector({1, 2, 3}), m = scalar(4), zone = scalar(0), on = scalar(0);
  quorlex_test::expectCallError(
      quorlex_test::callEntryPoint(mexFunctionOfModule, {T.get(), m.get(), zone.get(), on.get()}),
      "quorlex_mp:windowTooLong", "m (4) must not exceed the length of T (3)");
}

}  // namespace

int main(int argc, char** argv) {
  return quorlex_test::runTestHost(argc, argv, mexFunctionOfModule);
}
