/*
 * Builds the CSV text in memory in one pass: header fields go through the quoting step, while
 * numbers skip it because their text never holds a comma, a quote or a line break.
 */
#include "services/csv_table.h"

#include <charconv>

namespace qx {

namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string SingleText(float value) {
  char text[32];
  // to_chars writes no terminating zero, so the text has to be cut at result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string CsvText(const CsvTable& table) {
  std::string csv;
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (i > 0) csv += ',';
    csv += CsvField(table.header[i]);
  }
  csv += "\r\n";
  for (const std::vector<float>& row : table.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) csv += ',';
      csv += SingleText(row[i]);
    }
    csv += "\r\n";
  }
  return csv;
}

}  // namespace qx
