/*
 * Checks how numbers turn into text and how typed text turns back into fields, mostly by tables of
 * input and exact expected result. NumberText gives the plain form of a number, and
 * FormatWithTemplate lays numbers and strings into the fields of a template, falling back to that
 * plain form behind a "%" when a number does not fit. FieldReader goes the other way: it steps
 * through a line comma by comma, each read moving it on, so the order of the calls decides which
 * field is returned. Errors are expected as a ServiceError with a number.
 */
#include "services/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "services/errors.h"

namespace qx {
namespace {

// The expected text includes the sign position: a blank for zero and positive values, a minus for
// negative ones.
struct NumberTextCase {
  double value;
  const char* expected;
};

TEST(NumberText, Table) {
  // The rules pinned here are at most 15 significant digits for fractions, no zero before the
  // point, no sign on negative zero, and exponent form for non-zero values below 0.1. The form is
  // chosen after rounding: the double just below 0.1 rounds to .1 and so gets no exponent. The
  // single 9999.995 is stored as 9999.9951171875, whose 14 digits all fit.
  const NumberTextCase cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {7, " 7"},
      {-3, "-3"},
      {1234567, " 1234567"},
      // Whole numbers below 1E16 keep every digit.
      {std::nextafter(1e16, 0.0), " 9999999999999998"},
      {1e16, " 1E+16"},
      {9.999999999999999e15, " 1E+16"},  // this literal is the double 1E16
      {123456789012345678.0, " 1.23456789012346E+17"},
      {0.5, " .5"},
      {-0.75, "-.75"},
      {2.5, " 2.5"},
      {100.5, " 100.5"},
      {1.0 / 3.0, " .333333333333333"},
      {2.0 / 3.0, " .666666666666667"},
      {1.0 / 6.0, " .166666666666667"},
      {0.1 + 0.2, " .3"},
      {1234567.891, " 1234567.891"},
      // Singles keep the digits of their stored value.
      {static_cast<double>(0.1f), " .100000001490116"},
      {static_cast<double>(0.01f), " 9.99999977648258E-03"},
      {static_cast<double>(0.05f), " 5.00000007450581E-02"},
      {static_cast<double>(9999.995f), " 9999.9951171875"},
      // The errors of the continued fraction tool, stored as singles.
      {static_cast<double>(static_cast<float>(355.0 / 113.0 - 3.14159)), " 2.92035406346258E-06"},
      {static_cast<double>(static_cast<float>(333.0 / 106.0 - 3.14159)), "-8.0566038377583E-05"},
      // cos of 90 degrees with the single-precision pi.
      {static_cast<double>(static_cast<float>(std::cos(
           static_cast<double>(static_cast<float>(static_cast<double>(static_cast<float>(3.141592654)) * 90 / 180))))),
       "-4.37113882867379E-08"},
      // Exponent form below 0.1.
      {0.1, " .1"},
      {0.05, " 5E-02"},
      {-0.05, "-5E-02"},
      {0.0123, " 1.23E-02"},
      {0.099999999999999, " 9.9999999999999E-02"},
      {0.0999999999999999, " 9.99999999999999E-02"},
      {1e-300, " 1E-300"},
      // Rounding to 15 digits that reaches the next decade takes the form
      // of the rounded value.
      {std::nextafter(0.1, 0.0), " .1"},
      {999999999999999.875, " 1000000000000000"},
      // A fraction beyond 15 digits: rounded, the point's place kept.
      {1234567890123456.5, " 1234567890123460"},
      // A tie at the sixteenth digit rounds away from zero.
      {12345678901234.25, " 12345678901234.3"},
      {-12345678901234.25, "-12345678901234.3"},
      {std::numeric_limits<double>::quiet_NaN(), " NaN"},
      {std::numeric_limits<double>::infinity(), " Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    const std::string text = NumberText(c.value);
    // The hexadecimal form shows the exact stored value, which separates doubles that look the
    // same in decimal.
    EXPECT_EQ(text, c.expected) << "value " << std::hexfloat << c.value << std::defaultfloat << " (" << c.value
                                << ") gave \"" << text << "\"";
  }
}

struct TemplateCase {
  std::string templateText;
  std::vector<TemplateItem> items;
  std::string expected;
};

// Numbers are shown with six decimals, so an item of 1e-300 appears as 0.000000 in the message.
std::string Describe(const TemplateCase& c, const std::string& output) {
  std::string text = "template \"" + c.templateText + "\" items";
  for (const auto& item : c.items) {
    if (std::holds_alternative<double>(item)) {
      text += " " + std::to_string(std::get<double>(item));
    } else {
      text += " \"" + std::get<std::string>(item) + "\"";
    }
  }
  return text + " gave \"" + output + "\"";
}

// Builds a two-digit number field, ")  " and a text field of longest + 1 characters, because the
// two backslashes count towards the width. For 32 that is 31 blanks plus 2, or 33. The argument
// must be at least 1, as a smaller one makes the unsigned blank count enormous and the string
// constructor throws.
std::string MenuLineTemplate(int longest) {
  return "##)  \\" + std::string(static_cast<std::size_t>(longest - 1), ' ') + "\\";
}

TEST(FormatWithTemplate, NumericFields) {
  // A number that does not fit is printed as "%" and its unrounded number text: 99.996 in "##.##"
  // would round to 100.00, which needs three integer positions, so the result is "%99.996". Halves
  // round away from zero, so -12.345 becomes -12.35.
  const TemplateCase cases[] = {
      {"+####.##", {1.0}, "   +1.00"},
      {"+####.##", {-0.99996}, "   -1.00"},
      {"+####.##", {static_cast<double>(-0.99996f)}, "   -1.00"},
      {"+####.##", {9999.994}, "+9999.99"},
      {"+####.##", {static_cast<double>(9999.995f)}, "%9999.9951171875"},
      {"+####.##", {static_cast<double>(-9999.995f)}, "%-9999.9951171875"},
      // Half up on the decimal digits of the number text, not on the
      // binary value (which lies just below the half).
      {"+####.##", {-12.345}, "  -12.35"},
      {"#.##", {2.675}, "2.68"},
      {"##", {1.5}, " 2"},
      {"##", {2.5}, " 3"},
      {"###.###", {static_cast<double>(0.05f)}, "  0.050"},
      {"###.###", {6.25}, "  6.250"},
      {"###.###", {0.0}, "  0.000"},
      {"###.###", {0.0004}, "  0.000"},
      {"###.###", {0.0005}, "  0.001"},
      {"###.###", {static_cast<double>(0.01f)}, "  0.010"},
      // A minus sign without "+" takes a digit position; the lone "0"
      // goes when there is no room left for it.
      {"###.###", {-0.5}, " -0.500"},
      {"#.##", {-0.5}, "-.50"},
      {"##", {-5.0}, "-5"},
      {"#", {-5.0}, "%-5"},
      {"#", {-0.4}, "%-.4"},  // the sign would leave no digit
      {".##", {-0.5}, "%-.5"},
      {".##", {0.5}, ".50"},
      {".##", {0.0}, ".00"},
      {"##.", {12.0}, "12."},
      {"+##", {5.0}, " +5"},
      // A carry makes a new integer digit; it overflows when there is no
      // position for it.
      {"##.##", {9.996}, "10.00"},
      {"##.##", {99.996}, "%99.996"},
      {"####", {100000.0}, "%100000"},
      {"###.##", {1e20}, "%1E+20"},
      {"#.##", {std::numeric_limits<double>::quiet_NaN()}, "%NaN"},
  };
  for (const auto& c : cases) {
    const std::string output = FormatWithTemplate(c.templateText, c.items);
    EXPECT_EQ(output, c.expected) << Describe(c, output);
  }
}

TEST(FormatWithTemplate, ExponentFields) {
  // The value 1/6 keeps exponent 0 while 0.05 is scaled to 5.000E-02, matching the forms
  // NumberText gives them. In "#.###" a minus takes the single integer position, so -2.5 becomes
  // -.250E+01. The single 0.01 would round up to 10.000, which has no room, and is printed with
  // "%". Four integer positions hold 1234.5 with exponent 0, but 12345.6 needs E+01.
  const TemplateCase cases[] = {
      {"#.###^^^^", {1.0 / 6.0}, "0.167E+00"},
      {"#.###^^^^", {static_cast<double>(0.01f)}, "%9.99999977648258E-03"},
      {"#.###^^^^", {0.05}, "5.000E-02"},
      {"#.###^^^^", {1234.5}, "1.235E+03"},
      {"#.###^^^^", {0.0}, "0.000E+00"},
      {"#.###^^^^", {123456789012345678.0}, "1.235E+17"},
      {"#.###^^^^", {-2.5}, "-.250E+01"},
      {"#.###^^^^", {-0.5}, "-.500E+00"},
      {"#^^^^", {-1.5e10}, "%-15000000000"},  // the sign would leave no digit
      {"#^^^^", {-1e-50}, "%-1E-50"},
      // An exponent of three digits widens the field.
      {"#.###^^^^", {1e-300}, "1.000E-300"},
      {"+#.###^^^^", {0.5}, "+0.500E+00"},
      {"+#.###^^^^", {2.5}, "+2.500E+00"},
      {"+#.###^^^^", {-12.5}, "-1.250E+01"},
      {"+####.#####^^^^", {1234.5}, "+1234.50000E+00"},
      {"+####.#####^^^^", {0.5}, "   +0.50000E+00"},
      {"+####.#####^^^^", {12345.6}, "+1234.56000E+01"},
      {"+####.#####^^^^", {-0.00123}, "   -1.23000E-03"},
      {"+####.#####^^^^", {1.20710676908493}, "   +1.20711E+00"},
      {"+####.#####^^^^", {0.0}, "   +0.00000E+00"},
  };
  for (const auto& c : cases) {
    const std::string output = FormatWithTemplate(c.templateText, c.items);
    EXPECT_EQ(output, c.expected) << Describe(c, output);
  }
}

TEST(FormatWithTemplate, TextFieldsLiteralsAndReuse) {
  // The backslashes count towards a text field's width, so the one with two blanks is four wide:
  // "abcdef" is cut to "abcd" and "ab" is padded on the right. When items remain at the end of the
  // template it starts again, literals included, which gives "( 1)( 2)".
  const TemplateCase cases[] = {
      {MenuLineTemplate(32),
       {1.0, std::string("Circuit Design Utilities")},
       " 1)  Circuit Design Utilities" + std::string(9, ' ')},
      {MenuLineTemplate(34),
       {5.0, std::string("Return to Main Menu")},
       " 5)  Return to Main Menu" + std::string(16, ' ')},
      {"\\  \\", {std::string("abcdef")}, "abcd"},
      {"\\  \\", {std::string("ab")}, "ab  "},
      {"\\  \\", {std::string()}, "    "},
      {"####", {3.0, 5.0}, "   3   5"},
      {"####", {15.0, 7.0}, "  15   7"},
      {"(##)", {1.0, 2.0}, "( 1)( 2)"},
      {"\\ \\=##", {std::string("ab"), 1.0, std::string("cde"), 2.0}, "ab = 1cde= 2"},
      // Formatting stops at the first field that has no item left.
      {"##-##", {1.0}, " 1-"},
      {"A##", {}, "A"},
      {"no fields", {}, "no fields"},
      // A lone backslash and "+" or "." outside a field are literals.
      {"\\x ##", {4.0}, "\\x  4"},
      {"+ . ##", {4.0}, "+ .  4"},
  };
  for (const auto& c : cases) {
    const std::string output = FormatWithTemplate(c.templateText, c.items);
    EXPECT_EQ(output, c.expected) << Describe(c, output);
  }
  // The number field with its literal text takes 5 characters and the text field 33, so the line
  // is 38 wide however short the text is.
  EXPECT_EQ(FormatWithTemplate(MenuLineTemplate(32), {1.0, std::string("x")}).size(), 38u);
}

TEST(FormatWithTemplate, WrongItemKindIsIllegalFunctionCall) {
  // The third template has no field that could use up its item, so starting again would make no
  // progress. It is an error, whereas text without fields and without items is simply copied.
  const TemplateCase cases[] = {
      {"##", {std::string("x")}, ""},
      {"\\ \\", {1.0}, ""},
      {"abc", {1.0}, ""},
  };
  for (const auto& c : cases) {
    try {
      const std::string output = FormatWithTemplate(c.templateText, c.items);
      // Reached when nothing was thrown. The failure does not end the test, so the remaining rows
      // still run.
      ADD_FAILURE() << Describe(c, output) << ", expected error 5";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.Number(), err::kIllegalFunctionCall) << Describe(c, "error");
    }
  }
}

struct NumberFieldsCase {
  const char* line;
  std::vector<double> expected;  // one NextNumber per entry
};

TEST(FieldReader, NumericFields) {
  // A read takes the longest number at the start of the field and discards the rest up to the
  // comma: "1.2.3,4" gives 1.2 and then 4. Fields that are empty, lack a number or lie past the
  // end of the line read as 0. A blank after the sign ends the number, so "- 3" is 0. D marks an
  // exponent as E does, and a value too small to represent becomes 0 without an error.
  const NumberFieldsCase cases[] = {
      {"12abc,5", {12, 5}},
      {"abc", {0}},
      {"1, 0", {1, 0}},
      {"  -3", {-3}},
      {".5", {0.5}},
      {"+.5", {0.5}},
      {"1e3", {1000}},
      {"", {0, 0}},
      {"1,,2", {1, 0, 2}},
      {"1 2", {1, 0}},
      {"1.2.3,4", {1.2, 4}},
      // An exponent marker without digits is not part of the number.
      {"1e,7", {1, 7}},
      {"1E+", {1}},
      {"1.5e-1x", {0.15}},
      {"2d2, 3D-1", {200, 0.3}},
      {"-", {0}},
      {"-.", {0}},
      {"- 3", {0}},
      // Correct decimal rounding of the typed digits.
      {"3.14159", {3.14159}},
      {"0.1", {0.1}},
      {"2.718281828459045", {2.718281828459045}},
      {"1e-999", {0}},
      {"000000000000000000000000001", {1}},
  };
  for (const auto& c : cases) {
    FieldReader reader(c.line);
    std::string got;
    std::vector<double> values;
    // The length of the expected list sets the number of reads, which lets a row read past the end
    // of its line.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      values.push_back(reader.NextNumber());
      got += " " + NumberText(values.back());
    }
    // The doubles are compared exactly, so a conversion that is off in the last bit fails.
    EXPECT_EQ(values, c.expected) << "line \"" << c.line << "\" gave" << got;
  }
}

TEST(FieldReader, NegativeZeroReadsAsZero) {
  FieldReader reader("-0");
  const double value = reader.NextNumber();
  EXPECT_EQ(value, 0.0);
  // The sign bit needs its own check because 0.0 and -0.0 compare equal.
  EXPECT_FALSE(std::signbit(value));
}

TEST(FieldReader, NumberTooLargeIsOverflow) {
  // The limit applies to the value, not to the exponent as typed: 123456789e305 has an exponent
  // within range but is about 1.2e313, beyond the largest double.
  for (const char* line : {"1e999", "-1e400", "123456789e305"}) {
    FieldReader reader(line);
    try {
      const double value = reader.NextNumber();
      ADD_FAILURE() << "line \"" << line << "\" gave" << NumberText(value);
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.Number(), err::kOverflow) << "line \"" << line << "\"";
    }
  }
}

struct TextFieldsCase {
  const char* line;
  std::vector<std::string> expected;  // one NextText per entry
};

TEST(FieldReader, TextFields) {
  // Blanks around a field are dropped, but those inside it or inside quotes are kept. A comma
  // between quotes belongs to the text, and a quote left open runs to the end of the line. Reads
  // past the end give empty text.
  const TextFieldsCase cases[] = {
      {" yes", {"yes"}},          {",y", {"", "y"}},
      {"  n  ", {"n"}},           {"", {"", ""}},
      {"a b , c", {"a b", "c"}},  {"\"a, b\" ,c", {"a, b", "c"}},
      {"\" kept \"", {" kept "}}, {"\"open, quote", {"open, quote"}},
  };
  for (const auto& c : cases) {
    FieldReader reader(c.line);
    std::vector<std::string> texts;
    std::string got;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      texts.push_back(reader.NextText());
      got += " \"" + texts.back() + "\"";
    }
    EXPECT_EQ(texts, c.expected) << "line \"" << c.line << "\" gave" << got;
  }
}

TEST(FieldReader, NumberThenText) {
  // Both kinds of read share one position. The number read also discards " apples" and the comma,
  // so the text read starts at the second field, and the last one finds the line used up.
  FieldReader reader("5 apples, yes");
  EXPECT_EQ(reader.NextNumber(), 5);
  EXPECT_EQ(reader.NextText(), "yes");
  EXPECT_EQ(reader.NextText(), "");
}

}  // namespace
}  // namespace qx
