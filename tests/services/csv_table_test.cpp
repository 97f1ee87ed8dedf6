#include "services/csv_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qx {
namespace {

// Each single is written with the fewest digits that read back as that
// very single, with a full stop, in plain or exponent form.
TEST(CsvTableTest, ASingleReadsBackExactlyFromItsShortestText) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.05f, "0.05"},                    // not 0.0500000007
      {6.25f, "6.25"},
      {126, "126"},                       // whole numbers without a point
      {-0.99996f, "-0.99996"},
      {1.2071068f, "1.2071068"},
      {2.8647890f, "2.864789"},
      {-112.5f, "-112.5"},
      {1e-05f, "1e-05"},
      {0.0009f, "9e-04"},                 // the shorter form
      {3.4028235e38f, "3.4028235e+38"},   // the largest single
      {1e-45f, "1e-45"},                  // the smallest
      {0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleText(c.value), c.text);
    EXPECT_EQ(std::strtof(SingleText(c.value).c_str(), nullptr), c.value) << c.text;
  }
  // Singles of a sweep from 1 to 2 read back exactly.
  for (float value = 1; value < 2; value = std::nextafter(value + 0.000123f, 2.0f)) {
    ASSERT_EQ(std::strtof(SingleText(value).c_str(), nullptr), value) << SingleText(value);
  }
}

// A header row, then the rows, every line ended by CR LF; a header field
// with a comma or a quote is quoted.
TEST(CsvTableTest, TheTableIsAHeaderAndRowsEndedByCrLf) {
  const CsvTable table{{"n", "f(t)", "a, b", "say \"x\""}, {{1, 0.5f, -2, 1e-05f}, {2, 0, 3, 4}}};
  EXPECT_EQ(CsvText(table),
            "n,f(t),\"a, b\",\"say \"\"x\"\"\"\r\n"
            "1,0.5,-2,1e-05\r\n"
            "2,0,3,4\r\n");
}

}  // namespace
}  // namespace qx
