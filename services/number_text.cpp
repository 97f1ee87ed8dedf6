// Number text, templates and answer fields.
//
// Every number is first turned into a decimal value: its sign, its
// significant digits, where the point stands among them and, in exponent
// form, a power of ten. The number text writes that value out; a template
// field starts from the same digits and rounds them again in decimal, so a
// template never sees the binary value behind the text (2.675 fits "#.##"
// as 2.68, because its text is 2.675).
#include "services/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "services/errors.h"

namespace qx {

namespace {

// Significant digits kept for any value that is not a whole number below
// 1E16.
constexpr int kSignificantDigits = 15;
// Correctly rounded digits that settle the rounding to kSignificantDigits
// for all but values next to a halfway point.
constexpr int kDecidingDigits = 24;

// Whole numbers of this magnitude and more are written in exponent form.
constexpr double kLargestPlainWhole = 1e16;

// A value as decimal digits: digits × 10^(pointPos - digits.size()) ×
// 10^exponent.
struct DecimalValue {
  bool negative = false;
  bool finite = true;
  bool isNan = false;
  std::string digits;  // no leading zeros; empty for zero
  int pointPos = 0;    // digits before the point; may lie outside digits
  int exponent = 0;    // 0 in plain form
  bool exponentForm = false;
};

// Adds one in the last place of a digit string; returns true when the
// carry runs out of the left end (the string is then all zeros).
bool IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

DecimalValue Decompose(double value) {
  DecimalValue result;
  if (std::isnan(value)) {
    result.finite = false;
    result.isNan = true;
    return result;
  }
  result.negative = value < 0;
  if (std::isinf(value)) {
    result.finite = false;
    return result;
  }
  if (value == 0) {
    return result;
  }
  const double magnitude = std::fabs(value);

  if (magnitude < kLargestPlainWhole && magnitude == std::floor(magnitude)) {
    std::array<char, 24> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<std::uint64_t>(magnitude)).ptr;
    result.digits.assign(buffer.data(), end);
    result.pointPos = static_cast<int>(result.digits.size());
    return result;
  }

  // Rounding to fifteen digits goes half up on the stored value's exact
  // decimal expansion. Its first 24 digits, correctly rounded, decide that
  // unless they hold a 5 in the sixteenth place followed only by zeros:
  // then the value may lie on either side of the halfway point, and all of
  // its digits (a double has at most 767 significant ones) are written.
  std::array<char, 40> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific,
                           kDecidingDigits - 1)
                 .ptr;
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  // The digits of "d.ddd...e+xx" without the point.
  const std::size_t ePos = text.find('e');
  const std::string_view leading = text.substr(0, 1);
  const std::string_view following = text.substr(2, ePos - 2);
  bool roundUp = following[kSignificantDigits - 1] > '5' ||
                 (following[kSignificantDigits - 1] == '5' &&
                  following.find_first_not_of('0', kSignificantDigits) != std::string_view::npos);
  std::string digits;
  digits.reserve(kSignificantDigits);
  digits += leading;
  digits += following.substr(0, kSignificantDigits - 1);
  std::string_view exponentText = text.substr(ePos + 1);

  std::array<char, 1024> exactBuffer;
  if (following[kSignificantDigits - 1] == '5' && !roundUp) {
    end = std::to_chars(exactBuffer.data(), exactBuffer.data() + exactBuffer.size(), magnitude,
                        std::chars_format::scientific, 800)
              .ptr;
    text = std::string_view(exactBuffer.data(), static_cast<std::size_t>(end - exactBuffer.data()));
    roundUp = text[kSignificantDigits + 1] >= '5';
    exponentText = text.substr(text.find('e') + 1);
  }
  int decade = 0;  // the power of ten of the first digit
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), decade);

  if (roundUp && IncrementDigits(digits)) {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++decade;
  }
  digits.erase(digits.find_last_not_of('0') + 1);

  result.digits = digits;
  if (decade < -1 || magnitude >= kLargestPlainWhole) {
    result.exponentForm = true;
    result.pointPos = 1;
    result.exponent = decade;
  } else {
    result.pointPos = decade + 1;
  }
  return result;
}

std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "E-" : "E+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) {
    text += '0';
  }
  text += std::to_string(magnitude);
  return text;
}

std::string Render(const DecimalValue& value) {
  if (!value.finite) {
    if (value.isNan) {
      return " NaN";
    }
    return value.negative ? "-Inf" : " Inf";
  }
  std::string text = value.negative ? "-" : " ";
  const std::string& digits = value.digits;
  if (digits.empty()) {
    return text + "0";
  }
  const int count = static_cast<int>(digits.size());
  if (value.exponentForm) {
    text += digits[0];
    if (count > 1) {
      text += '.';
      text.append(digits, 1);
    }
    return text + ExponentText(value.exponent);
  }
  if (value.pointPos <= 0) {
    text += '.';
    text.append(static_cast<std::size_t>(-value.pointPos), '0');
    text += digits;
  } else if (value.pointPos >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(value.pointPos - count), '0');
  } else {
    text.append(digits, 0, static_cast<std::size_t>(value.pointPos));
    text += '.';
    text.append(digits, static_cast<std::size_t>(value.pointPos));
  }
  return text;
}

// One piece of a template.
struct TemplateField {
  enum class Kind { kLiteral, kNumber, kText };
  Kind kind = Kind::kLiteral;
  char literal = 0;
  int width = 0;          // characters the field takes in the template
  bool plus = false;      // leading "+"
  int before = 0;         // "#" before the point
  bool point = false;     // "." present
  int after = 0;          // "#" after the point
  bool exponent = false;  // "^^^^" present
};

std::vector<TemplateField> ParseTemplate(std::string_view text) {
  std::vector<TemplateField> fields;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto startsNumber = [&](std::size_t k) { return at(k) == '#' || (at(k) == '.' && at(k + 1) == '#'); };
  while (i < text.size()) {
    const std::size_t start = i;
    if (startsNumber(i) || (at(i) == '+' && startsNumber(i + 1))) {
      TemplateField field;
      field.kind = TemplateField::Kind::kNumber;
      if (at(i) == '+') {
        field.plus = true;
        ++i;
      }
      while (at(i) == '#') {
        ++field.before;
        ++i;
      }
      if (at(i) == '.') {
        field.point = true;
        ++i;
        while (at(i) == '#') {
          ++field.after;
          ++i;
        }
      }
      if (text.substr(i, 4) == "^^^^") {
        field.exponent = true;
        i += 4;
      }
      field.width = static_cast<int>(i - start);
      fields.push_back(field);
      continue;
    }
    if (at(i) == '\\') {
      const std::size_t close = text.find('\\', i + 1);
      if (close != std::string_view::npos) {
        TemplateField field;
        field.kind = TemplateField::Kind::kText;
        field.width = static_cast<int>(close - i + 1);
        fields.push_back(field);
        i = close + 1;
        continue;
      }
    }
    TemplateField field;
    field.literal = text[i];
    fields.push_back(field);
    ++i;
  }
  return fields;
}

std::string OverflowText(const DecimalValue& value) {
  std::string text = Render(value);
  if (text.front() == ' ') {
    text.erase(0, 1);
  }
  return "%" + text;
}

std::string FitNumber(const TemplateField& field, double number) {
  const DecimalValue value = Decompose(number);
  if (!value.finite) {
    return OverflowText(value);
  }
  int pointPos = value.pointPos;
  int exponent = value.exponent;
  if (!field.exponent) {
    pointPos += exponent;
    exponent = 0;
  }
  // Without "+" a minus sign takes one of the digit positions.
  const bool signTakesDigit = value.negative && !field.plus;
  const int capacity = field.before - (signTakesDigit ? 1 : 0);
  if (capacity < 0) {
    return OverflowText(value);
  }
  const int integerCount = std::max(pointPos, 0);
  if (field.exponent && integerCount > capacity) {
    const int shift = integerCount - capacity;
    pointPos -= shift;
    exponent += shift;
  }

  const std::string& digits = value.digits;
  const int count = static_cast<int>(digits.size());
  std::string integerPart;
  std::string fraction;
  if (pointPos <= 0) {
    fraction = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
  } else if (pointPos >= count) {
    integerPart = digits + std::string(static_cast<std::size_t>(pointPos - count), '0');
  } else {
    integerPart = digits.substr(0, static_cast<std::size_t>(pointPos));
    fraction = digits.substr(static_cast<std::size_t>(pointPos));
  }

  const auto after = static_cast<std::size_t>(field.after);
  if (fraction.size() > after) {
    const bool roundUp = fraction[after] >= '5';
    fraction.resize(after);
    if (roundUp) {
      std::string all = integerPart + fraction;
      if (IncrementDigits(all)) {
        all.insert(all.begin(), '1');
      }
      integerPart = all.substr(0, all.size() - after);
      fraction = all.substr(all.size() - after);
    }
  } else {
    fraction.append(after - fraction.size(), '0');
  }
  if (static_cast<int>(integerPart.size()) > capacity) {
    return OverflowText(value);
  }

  std::string tail;
  if (field.point) {
    tail = "." + fraction;
  }
  if (field.exponent) {
    tail += ExponentText(exponent);
  }
  std::string sign;
  if (field.plus) {
    sign.assign(1, value.negative ? '-' : '+');
  } else if (value.negative) {
    sign.assign(1, '-');
  }
  // A lone "0" stands for the missing integer digits when there is room.
  if (integerPart.empty() && sign.size() + tail.size() + 1 <= static_cast<std::size_t>(field.width)) {
    integerPart.assign(1, '0');
  }
  // A field must show at least one digit of its value: a minus sign that
  // took the only digit position of a field without fraction digits
  // leaves none ("#^^^^" for -1.5E+10 would read "-E+11").
  if (integerPart.empty() && fraction.empty()) {
    return OverflowText(value);
  }
  std::string body = sign + integerPart + tail;
  if (body.size() < static_cast<std::size_t>(field.width)) {
    body.insert(0, static_cast<std::size_t>(field.width) - body.size(), ' ');
  }
  return body;
}

std::string FitText(const TemplateField& field, const std::string& text) {
  std::string result = text.substr(0, static_cast<std::size_t>(field.width));
  result.resize(static_cast<std::size_t>(field.width), ' ');
  return result;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string NumberText(double value) { return Render(Decompose(value)); }

double NumberPrefix(std::string_view text, std::size_t& length, StepPosition where) {
  length = 0;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  std::string prefix;  // the number in the form from_chars reads
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  std::size_t mantissaDigits = 0;
  while (IsDigit(at(i))) {
    prefix += at(i++);
    ++mantissaDigits;
  }
  if (at(i) == '.') {
    std::string fraction = ".";
    std::size_t k = i + 1;
    while (IsDigit(at(k))) {
      fraction += at(k++);
      ++mantissaDigits;
    }
    if (mantissaDigits > 0) {
      prefix += fraction;
      i = k;
    }
  }
  if (mantissaDigits == 0) {
    return 0;
  }
  const char marker = at(i);
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    std::size_t k = i + 1;
    std::string exponent = "e";
    if (at(k) == '+' || at(k) == '-') {
      exponent += at(k++);
    }
    if (IsDigit(at(k))) {
      while (IsDigit(at(k))) {
        exponent += at(k++);
      }
      prefix += exponent;
      i = k;
    }
  }
  length = i;

  double value = 0;
  const std::errc error = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value).ec;
  if (error == std::errc::result_out_of_range) {
    // Too large is an overflow; too small reads as 0. Out of range lies
    // hundreds of decades away from 1, so the decade of the first
    // significant digit tells the two apart.
    const std::size_t ePos = prefix.find('e');
    const std::string_view mantissa = std::string_view(prefix).substr(0, ePos);
    const std::size_t first = mantissa.find_first_of("123456789");
    const std::size_t pointAt = std::min(mantissa.find('.'), mantissa.size());
    long long decade =
        first < pointAt ? static_cast<long long>(pointAt - first) - 1 : -static_cast<long long>(first - pointAt);
    if (ePos != std::string::npos) {
      std::string_view power = std::string_view(prefix).substr(ePos + 1);
      const bool powerNegative = power.front() == '-';
      if (power.front() == '-' || power.front() == '+') {
        power.remove_prefix(1);
      }
      // Very long exponents only count by their sign.
      long long powerValue = 1'000'000'000LL;
      if (power.size() <= 9) {
        std::from_chars(power.data(), power.data() + power.size(), powerValue);
      }
      decade += powerNegative ? -powerValue : powerValue;
    }
    if (first != std::string_view::npos && decade > 0) {
      Fail(err::kOverflow, where);
    }
    value = 0;
  }
  if (value == 0) {
    return 0;  // no negative zero
  }
  return negative ? -value : value;
}

std::string FormatWithTemplate(std::string_view templateText, const std::vector<TemplateItem>& items,
                               StepPosition where) {
  const std::vector<TemplateField> fields = ParseTemplate(templateText);
  const bool hasField = std::any_of(fields.begin(), fields.end(), [](const TemplateField& field) {
    return field.kind != TemplateField::Kind::kLiteral;
  });
  if (!hasField && !items.empty()) {
    Fail(err::kIllegalFunctionCall, where);
  }
  std::string result;
  std::size_t next = 0;
  while (true) {
    for (const TemplateField& field : fields) {
      if (field.kind == TemplateField::Kind::kLiteral) {
        result += field.literal;
        continue;
      }
      if (next == items.size()) {
        return result;
      }
      const TemplateItem& item = items[next++];
      if (field.kind == TemplateField::Kind::kNumber) {
        if (!std::holds_alternative<double>(item)) {
          Fail(err::kIllegalFunctionCall, where);
        }
        result += FitNumber(field, std::get<double>(item));
      } else {
        if (!std::holds_alternative<std::string>(item)) {
          Fail(err::kIllegalFunctionCall, where);
        }
        result += FitText(field, std::get<std::string>(item));
      }
    }
    if (next == items.size()) {
      return result;
    }
  }
}

double FieldReader::NextNumber(StepPosition where) {
  while (pos_ < line_.size() && IsBlank(line_[pos_])) {
    ++pos_;
  }
  std::size_t length = 0;
  const double value = NumberPrefix(std::string_view(line_).substr(pos_), length, where);
  pos_ += length;
  const std::size_t comma = line_.find(',', pos_);
  pos_ = comma == std::string::npos ? line_.size() : comma + 1;
  return value;
}

std::string FieldReader::NextText() {
  while (pos_ < line_.size() && IsBlank(line_[pos_])) {
    ++pos_;
  }
  std::string text;
  if (pos_ < line_.size() && line_[pos_] == '"') {
    // A quoted field keeps its text as typed, commas and blanks included;
    // anything between the closing quote and the next comma is dropped.
    const std::size_t close = line_.find('"', pos_ + 1);
    const std::size_t stop = close == std::string::npos ? line_.size() : close;
    text = line_.substr(pos_ + 1, stop - pos_ - 1);
    pos_ = stop;
    const std::size_t comma = line_.find(',', pos_);
    pos_ = comma == std::string::npos ? line_.size() : comma + 1;
    return text;
  }
  const std::size_t comma = line_.find(',', pos_);
  const std::size_t stop = comma == std::string::npos ? line_.size() : comma;
  text = line_.substr(pos_, stop - pos_);
  pos_ = comma == std::string::npos ? line_.size() : comma + 1;
  const std::size_t last = text.find_last_not_of(" \t");
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace qx
