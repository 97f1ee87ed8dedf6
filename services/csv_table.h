// A table of single-precision numbers as a CSV text (RFC 4180): a header
// row, then one row per line, fields separated by commas, lines ended by
// CR LF. Every number is written with the fewest digits that read back as
// the same single, with a full stop as the decimal sign whatever the
// locale, so a spreadsheet gets exactly the values the program holds.
#pragma once

#include <string>
#include <vector>

namespace qx {

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<float>> rows;
};

// The shortest text that reads back as exactly value ("0.05", "1e-05",
// "126"), in plain or exponent form, whichever is shorter.
std::string SingleText(float value);

// The whole table; a header field with a comma, a double quote or a line
// break is quoted, its quotes doubled.
std::string CsvText(const CsvTable& table);

}  // namespace qx
