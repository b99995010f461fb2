#include "core/matrix_profile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/nearest_pair.h"
#include "core/profile_windows.h"

namespace quorlex {

namespace {

bool leftOut(const ProfileSearch& search, std::int32_t i, std::int32_t j) {
  if (!search.selfJoin) return false;
  const std::int64_t gap = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(j);
  return (gap < 0 ? -gap : gap) <= search.exclusion;
}

}  // namespace

void findMatrixProfileLiteral(const ProfileSearch& search, double* out) {
  ProfileWindows rows, otherColumns;
  describeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, false,
                  rows);
  if (!search.selfJoin)
    describeWindows(search.columnsSeries, search.columnsLength, search.window,
                    search.tonormalize, false, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;
  const std::size_t n = static_cast<std::size_t>(rows.count);
  for (std::int32_t i = 0; i < rows.count; ++i) {
    double best = kLargestFinite;
    std::int32_t position = 0;
    for (std::int32_t j = 0; j < columns.count; ++j) {
      if (leftOut(search, i, j)) continue;
      const double sum = literalSquaredDistance(rows, i, columns, j);
      if (sum < best) {
        best = sum;
        position = j;
      }
    }
    out[static_cast<std::size_t>(i)] = static_cast<double>(position);
    out[n + static_cast<std::size_t>(i)] = std::sqrt(best);
  }
}

}  // namespace quorlex
