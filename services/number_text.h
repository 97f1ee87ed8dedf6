// Number text, templates and the fields of an answer line: pure functions,
// string in, string out. Every number the programs print, write to a file
// or fit into a template passes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/errors.h"

namespace qx {

// The number text of a value: the sign position (a blank, or "-"), then the
// digits. Whole numbers below 1E16 in magnitude show all their digits; any
// other value is rounded to 15 significant digits of the value as given
// (a float converted to double keeps its stored digits: 0.1f gives
// " .100000001490116"), written plainly from 0.1 upwards and in exponent
// form ("5E-02") below 0.1 and for whole numbers of 1E16 or more.
// No trailing blank: printing adds it.
//
// The form follows the rounded value: a value that rounds up to 0.1 is
// written " .1", not in exponent form. Ties at the fifteenth digit round
// away from zero. Not-a-number and infinities never reach here from the
// programs (the number services fail first); should one arrive it is shown
// as " NaN", " Inf" or "-Inf" so that the fault is visible.
std::string NumberText(double value);

// The longest prefix of text that forms a number (optional sign, digits,
// optional point and digits, optional exponent E, e, D or d with optional
// sign and digits), read with correct decimal rounding and independently
// of the C locale. length receives the prefix's length, 0 when there is
// none, and the result is then 0. A prefix too large for a double is
// error 6; one too small gives 0.
double NumberPrefix(std::string_view text, std::size_t& length, StepPosition where = std::source_location::current());

// An item for a template: a number or a text.
using TemplateItem = std::variant<double, std::string>;

// Fits items into a template: numeric fields ("+", "#", ".", "^^^^"), text
// fields ("\" ... "\"), and literal characters. When the template runs out
// while items remain it starts again from its beginning; formatting stops
// at the first field for which no item is left.
//
// A value too wide for its numeric field gives "%" and its number text
// instead of the field. A number for a text field, a text for a numeric
// field, or items for a template without any field are error 5.
std::string FormatWithTemplate(std::string_view templateText, const std::vector<TemplateItem>& items,
                               StepPosition where = std::source_location::current());

// Reads the fields of one answer line, left to right.
class FieldReader {
 public:
  FieldReader() = default;
  explicit FieldReader(std::string line) : line_(std::move(line)) {}

  // The next numeric field: leading blanks skipped, the longest prefix that
  // forms a number (sign, digits, point, exponent); 0 when there is none.
  // The rest of the field up to and including the next comma is consumed.
  double NextNumber(StepPosition where = std::source_location::current());
  // The next text field: leading blanks skipped, up to the next comma; a
  // field in double quotes may contain commas. Trailing blanks dropped.
  std::string NextText();

  const std::string& Line() const { return line_; }

 private:
  std::string line_;
  std::size_t pos_ = 0;
};

}  // namespace qx
