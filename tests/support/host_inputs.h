// Making a module's inputs with our stand-in host, and the bad inputs with
// the errors they must get, for the tests that call an entry point as a
// host does: in process (tests/unit/test_*gateway.cpp) and from the Windows
// test hosts (windows/test_*host.cpp).
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/entry_call.h"
#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

namespace quorlex_test {

// Adjacent literals are joined with nothing between them, so the blank after the colon at the end
// of the first piece is the one that separates it from "output->".
inline const char kUsage[] =
    "quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : "
    "output-> <double[] {posX, posDB, dist, operations}>";

// The sizes are copied into a vector because the creating call wants a count and a pointer. The
// number of sizes is the number of dimensions: {2, 3} makes a matrix, {2, 3, 2} an array of three
// dimensions. Flags combine with |, and 0 means neither sparse nor complex.
inline Array makeArray(StandInClass classId, std::initializer_list<mwSize> dims, int flags = 0) {
  const std::vector<mwSize> shape(dims);
  return Array(standInCreateArray(classId, shape.size(), shape.data(), flags));
}

// The value is written as a double whatever the class, so a logical false is given as 0 and a
// single as 1.5.
inline Array scalarOf(StandInClass classId, double value) {
  Array array = makeArray(classId, {1, 1});
  standInValues(array.get())[0] = value;
  return array;
}

inline Array scalar(double value) { return scalarOf(standInDouble, value); }

// The host's column-major double matrix of a row-major test matrix.
inline Array hostMatrix(const Matrix& m) {
  // Rows and columns keep their numbers; only the order of the values in memory changes.
  Array array(mxCreateDoubleMatrix(m.rows, m.cols, mxREAL));
  double* values = standInValues(array.get());
  // The value at row r, column c moves from r * cols + c to c * rows + r. For the 2x3 matrix 1..6,
  // the 2 at row 0, column 1 moves from index 1 to index 2, and the host holds 1, 4, 2, 5, 3, 6.
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) values[c * m.rows + r] = m.rowMajor[r * m.cols + c];
  return array;
}

// A bad input, the position (from 0) it takes among valid inputs, and the
// error that the module reports for it.
struct BadInput {
  // It indexes the list built by with() unchecked, so it must be below the number of inputs listed
  // there.
  int position;
  // with() passes on only the raw pointer, so this object must outlive the call that uses the
  // list.
  Array input;
  // The whole identifier with its function prefix, such as "quorlex:badX".
  std::string id;
  std::string message;
};

// Five valid inputs, in which a bad one takes its position.
struct ValidInputs {
  // X and DB both have 3 columns, so neither makes the other too narrow. The "(3)" in the narrowDB
  // message is this X's column count: change them together.
  Array X = hostMatrix(Matrix{2, 3, {1, 2, 3, 4, 5, 6}});
  Array DB = hostMatrix(Matrix{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  Array indX = scalar(-1);
  Array on = scalar(0);

  // The list holds pointers into this object and into `bad`, so both must stay alive while it is
  // in use.
  std::vector<const mxArray*> with(const BadInput& bad) const {
    // One zero scalar fills positions 3 and 4. Replacing one entry leaves the other valid, because
    // only the pointer in the list changes.
    std::vector<const mxArray*> inputs{X.get(), DB.get(), indX.get(), on.get(), on.get()};
    inputs[bad.position] = bad.input.get();
    return inputs;
  }
};

// Each kind of bad X and DB once, with the errors of `function` (quorlex,
// quorlex_nn), which checks them first. Sizes beyond the 32-bit signed
// range keep their element counts within 32 bits, so that a 32-bit host can
// make them.
inline std::vector<BadInput> badMatrixInputs(const std::string& function) {
  // 2147483648, one more than a 32-bit signed integer can hold. The shift starts from an mwSize
  // because an int has no room for the result.
  const mwSize big = mwSize{1} << 31;
  std::vector<BadInput> bad;
  // The prefix is joined on here: "quorlex_nn" and "badX" give "quorlex_nn:badX". The messages
  // don't name the function, so both functions must word them alike.
  const auto add = [&](int position, Array input, const char* error, const char* message) {
    bad.push_back(BadInput{position, std::move(input), function + ":" + error, message});
  };
  const char* badX = "badX";
  // The size matches the valid X here and in the next three cases, so only the storage or the
  // class can be the reason for the error.
  add(0, makeArray(standInDouble, {2, 3}, standInSparse), badX,
      "X must be a full real double matrix, but it is a 2x3 sparse double");
  add(0, makeArray(standInDouble, {2, 3}, standInComplex), badX,
      "X must be a full real double matrix, but it is a 2x3 complex double");
  add(0, makeArray(standInInt32, {2, 3}), badX,
      "X must be a full real double matrix, but it is a 2x3 int32");
  add(0, makeArray(standInSingle, {2, 3}), badX,
      "X must be a full real double matrix, but it is a 2x3 single");
  add(0, makeArray(standInLogical, {1, 3}), badX,
      "X must be a full real double matrix, but it is a 1x3 logical");
  add(0, makeArray(standInChar, {1, 4}), badX,
      "X must be a full real double matrix, but it is a 1x4 char");
  add(0, makeArray(standInCell, {1, 2}), badX,
      "X must be a full real double matrix, but it is a 1x2 cell");
  add(0, makeArray(standInStruct, {1, 1}), badX,
      "X must be a full real double matrix, but it is a 1x1 struct");
  // The class is right, but a third dimension means it is no matrix; the message lists every size.
  add(0, makeArray(standInDouble, {2, 3, 2}), badX,
      "X must be a full real double matrix, but it is a 2x3x2 double");
  const char* badDB = "badDB";
  // Both flags at once, which fixes the order of the words: sparse before complex.
  add(1, makeArray(standInDouble, {3, 3}, standInSparse | standInComplex), badDB,
      "DB must be a full real double matrix, but it is a 3x3 sparse complex double");
  add(1, makeArray(standInDouble, {3, 3}, standInComplex), badDB,
      "DB must be a full real double matrix, but it is a 3x3 complex double");
  add(1, makeArray(standInUint16, {3, 3}), badDB,
      "DB must be a full real double matrix, but it is a 3x3 uint16");
  // The class is refused even when there is no element to read.
  add(1, makeArray(standInInt8, {0, 0}), badDB,
      "DB must be a full real double matrix, but it is a 0x0 int8");
  add(1, makeArray(standInCell, {1, 1}), badDB,
      "DB must be a full real double matrix, but it is a 1x1 cell");
  // A full real double matrix, wrong only beside X: 2 columns against 3. It has its own id, and
  // its message depends on another input.
  add(1, makeArray(standInDouble, {4, 2}), "narrowDB",
      "DB must have at least as many columns as X (3), but it has 2");
  // 2147483648 by 1 is still below 2^32 elements. Rows and columns each get a case, since each
  // count has its own message.
  add(0, makeArray(standInDouble, {big, 1}, standInUnbacked), "tooLarge",
      "X has 2147483648 rows; at most 2147483647 are supported");
  // The valid DB, with 3 columns, is also narrower than this X, so the expected error requires the
  // size check to come before the comparison of widths.
  add(0, makeArray(standInDouble, {1, big}, standInUnbacked), "tooLarge",
      "X has 2147483648 columns; at most 2147483647 are supported");
  // With 1 column this DB is too narrow as well, yet tooLarge is expected, which again puts the
  // size check first.
  add(1, makeArray(standInDouble, {big, 1}, standInUnbacked), "tooLarge",
      "DB has 2147483648 rows; at most 2147483647 are supported");
  return bad;
}

// Each kind of bad quorlex input once.
inline std::vector<BadInput> badInputs() {
  std::vector<BadInput> bad = badMatrixInputs("quorlex");
  // Unlike the helper in badMatrixInputs, this one takes the whole id, prefix included.
  const auto add = [&](int position, Array input, const char* id, const char* message) {
    bad.push_back(BadInput{position, std::move(input), id, message});
  };
  const char* badIndX = "quorlex:badIndX";
  // An empty array is no scalar, and neither is the 1x2 after it; the later indX cases are 1x1, so
  // there only the kind is wrong.
  add(2, makeArray(standInDouble, {0, 0}), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 0x0 double");
  add(2, makeArray(standInDouble, {1, 2}), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 1x2 double");
  add(2, makeArray(standInDouble, {1, 1}, standInComplex), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 1x1 complex double");
  add(2, makeArray(standInDouble, {1, 1}, standInSparse), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 1x1 sparse double");
  add(2, makeArray(standInChar, {1, 1}), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 1x1 char");
  add(2, makeArray(standInCell, {1, 1}), badIndX,
      "indX must be a real numeric or logical scalar, but it is a 1x1 cell");
  // Logical is an allowed class here, so the 2x2 size alone causes the error.
  add(3, makeArray(standInLogical, {2, 2}), "quorlex:badEarlyAbandon",
      "earlyAbandon must be a real numeric or logical scalar, but it is a 2x2 logical");
  add(4, makeArray(standInStruct, {1, 1}), "quorlex:badTonormalize",
      "tonormalize must be a real numeric or logical scalar, but it is a 1x1 struct");
  return bad;
}

// Square brackets mark inputs that may be left out: k, and progress only after k.
inline const char kNeighbourUsage[] =
    "quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> "
    "<int earlyAbandon> <tonormalize> [<k> [<progress>]] : output-> <double[][] "
    "{posDB_1..posDB_k, dist_1..dist_k, operations} per row of X>";

// A host vector of doubles, 1-by-n (a row) or n-by-1.
inline Array hostVector(const std::vector<double>& values, bool row = false) {
  const mwSize n = values.size();
  Array array(mxCreateDoubleMatrix(row ? 1 : n, row ? n : 1, mxREAL));
  double* held = standInValues(array.get());
  // One loop serves both shapes, because a single row and a single column each lie in consecutive
  // places in column-major order.
  for (mwSize k = 0; k < n; ++k) held[k] = values[k];
  return array;
}

// A bound of quorlex_nn's left-out ranges: one value a scalar, any other
// count a vector.
inline Array hostBound(const std::vector<double>& values, bool row = false) {
  // An empty list is not one value, so it becomes a 0x1 or 1x0 array. `row` has no effect on a
  // scalar.
  return values.size() == 1 ? scalar(values[0]) : hostVector(values, row);
}

// Six valid quorlex_nn inputs (X of 2 rows), in which a bad one takes its
// position.
struct NeighbourValidInputs {
  Array X = hostMatrix(Matrix{2, 3, {1, 2, 3, 4, 5, 6}});
  Array DB = hostMatrix(Matrix{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  // One bound per row of X, beside a single `to` for all rows, so the valid inputs use both
  // accepted forms.
  Array from = hostVector({0, 1});
  Array to = scalar(2);
  Array on = scalar(0);
  Array k = scalar(2);

  std::vector<const mxArray*> with(const BadInput& bad) const {
    // The shared zero scalar takes positions 4 and 5, and k is position 6.
    std::vector<const mxArray*> inputs{X.get(), DB.get(), from.get(), to.get(),
                                       on.get(), on.get(), k.get()};
    inputs[bad.position] = bad.input.get();
    return inputs;
  }
};

// Each kind of bad quorlex_nn input once: X and DB as for quorlex, the
// bounds of every wrong kind and length for X of 2 rows.
inline std::vector<BadInput> badNeighbourInputs() {
  const mwSize big = mwSize{1} << 31;
  std::vector<BadInput> bad = badMatrixInputs("quorlex_nn");
  // The message is a std::string here because the bound and k messages are put together at run
  // time.
  const auto add = [&](int position, Array input, const char* id, std::string message) {
    bad.push_back(BadInput{position, std::move(input), id, std::move(message)});
  };
  // The "(2)" is the row count of X in NeighbourValidInputs, so the two must change together.
  const char* expected =
      "must be a real numeric or logical scalar or a real double vector of one value per row "
      "of X (2), but it is a ";
  // Both bounds go through the same cases; only position, id and name differ.
  const struct Bound {
    int position;
    const char* id;
    const char* name;
  } bounds[] = {{2, "quorlex_nn:badExcludeFrom", "excludeFrom"},
                {3, "quorlex_nn:badExcludeTo", "excludeTo"}};
  for (const Bound& b : bounds) {
    const auto refused = [&](Array input, const char* what) {
      // For the first case this gives "excludeFrom must be ... of X (2), but it is a 0x0 double".
      add(b.position, std::move(input), b.id, std::string(b.name) + " " + expected + what);
    };
    refused(makeArray(standInDouble, {0, 0}), "0x0 double");
    refused(makeArray(standInDouble, {1, 0}), "1x0 double");
    // Three values for 2 rows of X, first as a row and then as a column.
    refused(makeArray(standInDouble, {1, 3}), "1x3 double");
    refused(makeArray(standInDouble, {3, 1}), "3x1 double");
    // Each dimension equals the row count, but it is no vector.
    refused(makeArray(standInDouble, {2, 2}), "2x2 double");
    // It holds the right number of values, two, but in three dimensions.
    refused(makeArray(standInDouble, {1, 1, 2}), "1x1x2 double");
    refused(makeArray(standInDouble, {2, 1}, standInComplex), "2x1 complex double");
    refused(makeArray(standInDouble, {1, 1}, standInComplex), "1x1 complex double");
    refused(makeArray(standInDouble, {1, 2}, standInSparse), "1x2 sparse double");
    refused(makeArray(standInDouble, {1, 1}, standInSparse), "1x1 sparse double");
    // A scalar may have any numeric class or be logical, but a vector must be double, so this and
    // the 2x1 logical fail despite their right length.
    refused(makeArray(standInInt32, {1, 2}), "1x2 int32");
    refused(makeArray(standInLogical, {2, 1}), "2x1 logical");
    refused(makeArray(standInChar, {1, 1}), "1x1 char");
    refused(makeArray(standInCell, {1, 2}), "1x2 cell");
    refused(makeArray(standInStruct, {1, 1}), "1x1 struct");
    // No elements at all, but the message must still show the row count unshortened, beyond the
    // 32-bit signed range.
    refused(makeArray(standInDouble, {big, 0}, standInUnbacked), "2147483648x0 double");
  }
  // The flags are at 4 and 5, one further than in quorlex, because two bounds stand where indX
  // stood alone.
  add(4, makeArray(standInLogical, {2, 2}), "quorlex_nn:badEarlyAbandon",
      "earlyAbandon must be a real numeric or logical scalar, but it is a 2x2 logical");
  add(4, makeArray(standInDouble, {0, 0}), "quorlex_nn:badEarlyAbandon",
      "earlyAbandon must be a real numeric or logical scalar, but it is a 0x0 double");
  add(5, makeArray(standInStruct, {1, 1}), "quorlex_nn:badTonormalize",
      "tonormalize must be a real numeric or logical scalar, but it is a 1x1 struct");
  add(5, makeArray(standInDouble, {1, 1}, standInComplex), "quorlex_nn:badTonormalize",
      "tonormalize must be a real numeric or logical scalar, but it is a 1x1 complex double");
  const char* badK = "quorlex_nn:badK";
  const std::string wholeK = "k must be a whole number from 1 up, but it is ";
  // The text must show the exact value: -0 keeps its sign, and 1.0000000000000002, the next double
  // above 1, must not be rounded to 1. 4503599627370495.5 is the largest double with a fraction,
  // as from 2^52 up the spacing is at least 1.
  for (const auto& [value, shown] : std::vector<std::pair<double, const char*>>{
           {0.0, "0"}, {-0.0, "-0"}, {-3.0, "-3"}, {0.5, "0.5"}, {2.25, "2.25"},
           {1.0000000000000002, "1.0000000000000002"}, {kNaN, "NaN"}, {kInf, "Inf"},
           {-kInf, "-Inf"}, {4503599627370495.5, "4503599627370495.5"}})
    add(6, scalar(value), badK, wholeK + shown);
  // A logical or single scalar is an accepted kind, so these two are judged by value and the
  // message shows a number.
  add(6, scalarOf(standInLogical, 0), badK, wholeK + "0");
  add(6, scalarOf(standInSingle, 1.5), badK, wholeK + "1.5");
  // From here on the kind or size is wrong, so the message describes the array instead of a value.
  add(6, makeArray(standInDouble, {0, 0}), badK, wholeK + "a 0x0 double");
  add(6, makeArray(standInDouble, {1, 2}), badK, wholeK + "a 1x2 double");
  add(6, makeArray(standInDouble, {1, 1}, standInComplex), badK, wholeK + "a 1x1 complex double");
  add(6, makeArray(standInDouble, {1, 1}, standInSparse), badK, wholeK + "a 1x1 sparse double");
  add(6, makeArray(standInChar, {1, 1}), badK, wholeK + "a 1x1 char");
  add(6, makeArray(standInCell, {1, 1}), badK, wholeK + "a 1x1 cell");
  return bad;
}

}  // namespace quorlex_test
