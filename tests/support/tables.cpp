/*
 * Reads tables of test inputs line by line into vectors of entries. A shared reader splits each
 * line into a key and a stream of fields and hands both to a lambda, which opens a new entry on a
 * naming line and otherwise fills in the last one. The lambda has to use up the whole line, and
 * errors come back with the path and line number in front. Order matters within a neighbour entry:
 * X comes before a DB that repeats it, and X and k come before expect, whose length is worked out
 * from them.
 */
#include "tests/support/tables.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorlex_test {

double parseValue(const std::string& token) {
  char* end = nullptr;
  double value = 0.0;
  // A bit pattern goes through an integer, so NaN payloads and the sign of zero survive:
  // 0x3ff0000000000000 gives 1.0. Left to strtod, the same token would be read as a hexadecimal
  // number.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    const std::uint64_t bits = std::strtoull(token.c_str() + 2, &end, 16);
    std::memcpy(&value, &bits, sizeof value);
  } else {
    value = std::strtod(token.c_str(), &end);
  }
  // Both ends are checked: a token with no number in it fails, and so does one with something
  // after the number, such as 1.5x.
  if (end == token.c_str() || *end != '\0') throw std::runtime_error("bad value '" + token + "'");
  return value;
}

namespace {

Matrix readMatrix(std::istringstream& fields) {
  Matrix m;
  if (!(fields >> m.rows >> m.cols) || m.rows < 0 || m.cols < 0)
    throw std::runtime_error("bad matrix shape");
  std::string token;
  for (int k = 0; k < m.rows * m.cols; ++k) {
    // Values are taken as tokens because extracting a double from a stream accepts neither nan nor
    // a bit pattern. A shape with 0 rows or 0 columns takes no values at all.
    if (!(fields >> token)) throw std::runtime_error("too few matrix values");
    m.rowMajor.push_back(parseValue(token));
  }
  return m;
}

double readScalar(std::istringstream& fields) {
  std::string token;
  if (!(fields >> token)) throw std::runtime_error("missing value");
  return parseValue(token);
}

std::vector<double> readValues(std::istringstream& fields, int count) {
  std::vector<double> values;
  for (int k = 0; k < count; ++k) values.push_back(readScalar(fields));
  return values;
}

std::vector<double> readCountedValues(std::istringstream& fields) {
  int count = 0;
  if (!(fields >> count) || count < 0) throw std::runtime_error("bad value count");
  return readValues(fields, count);
}

// Calls `read(key, fields)` for each entry of the file's lines, naming the
// line in any error it throws.
template <typename Read>
void readEntries(const std::string& path, Read read) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string line;
  int lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    std::istringstream fields(line);
    std::string key;
    // Blank lines and lines starting with # are skipped but still counted, so the numbers in
    // errors match the file.
    if (!(fields >> key) || key[0] == '#') continue;
    try {
      read(key, fields);
      // Catches a line with more values than its shape or count announced.
      std::string rest;
      if (fields >> rest) throw std::runtime_error("unexpected '" + rest + "'");
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + e.what());
    }
  }
}

}  // namespace

std::vector<NeighbourTableEntry> readNeighbourTable(const std::string& path) {
  std::vector<NeighbourTableEntry> entries;
  readEntries(path, [&](const std::string& key, std::istringstream& fields) {
    if (key == "neighbours") {
      entries.emplace_back();
      fields >> entries.back().name;
      return;
    }
    if (entries.empty()) throw std::runtime_error("line before the first entry");
    NeighbourTableEntry& c = entries.back();
    if (key == "X") {
      c.X = readMatrix(fields);
    } else if (key == "DB") {
      // A matrix starts with its row count, so a leading X can only mean the shared array. The
      // copy takes X as read so far.
      if ((fields >> std::ws).peek() == 'X') {
        fields.get();
        c.sameArray = true;
        c.DB = c.X;
      } else {
        c.DB = readMatrix(fields);
      }
    } else if (key == "excludeFrom") {
      c.excludeFrom = readCountedValues(fields);
    } else if (key == "excludeTo") {
      c.excludeTo = readCountedValues(fields);
    } else if (key == "earlyAbandon") {
      c.earlyAbandon = readScalar(fields);
    } else if (key == "tonormalize") {
      c.tonormalize = readScalar(fields);
    } else if (key == "k") {
      c.k = readScalar(fields);
      c.kGiven = true;
    } else if (key == "expect") {
      // With k = 3 and 4 rows of X this reads 7 * 4 = 28 values, with the default k = 1 it reads
      // 12.
      c.expect = readValues(fields, static_cast<int>(2 * c.k + 1) * c.X.rows);
    } else {
      throw std::runtime_error("unknown key '" + key + "'");
    }
  });
  return entries;
}

std::vector<TableEntry> readTable(const std::string& path) {
  std::vector<TableEntry> entries;
  readEntries(path, [&](const std::string& key, std::istringstream& fields) {
    if (key == "case") {
      entries.emplace_back();
      fields >> entries.back().name;
      return;
    }
    if (entries.empty()) throw std::runtime_error("line before the first entry");
    TableEntry& c = entries.back();
    if (key == "X") c.X = readMatrix(fields);
    else if (key == "DB") c.DB = readMatrix(fields);
    else if (key == "indX") c.indX = readScalar(fields);
    else if (key == "earlyAbandon") c.earlyAbandon = readScalar(fields);
    else if (key == "tonormalize") c.tonormalize = readScalar(fields);
    else if (key == "expect")
      for (double& e : c.expect) e = readScalar(fields);
    else throw std::runtime_error("unknown key '" + key + "'");
  });
  return entries;
}

}  // namespace quorlex_test
