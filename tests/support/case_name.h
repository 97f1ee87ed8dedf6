// Names for the cases of parameterised tests, so that test lists show what
// a case is instead of the bytes of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace qx::test {

// text as a test name: letters and digits stay, a minus sign before a
// number reads "minus", a decimal point between digits "p", and every other
// run of characters becomes one '_' (none at either end); "empty" if
// nothing is left.
inline std::string CaseName(std::string_view text) {
  const auto alnum = [&](std::size_t i) {
    return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) != 0;
  };
  const auto digit = [&](std::size_t i) {
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  };
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string piece;
    if (alnum(i)) {
      piece = text[i];
    } else if (text[i] == '-' && (i == 0 || !alnum(i - 1)) && digit(i + 1)) {
      piece = "minus";
    } else if (text[i] == '.' && i > 0 && digit(i - 1) && digit(i + 1)) {
      piece = "p";
    } else {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += piece;
  }
  return name.empty() ? "empty" : name;
}

// The answers a key script types, one per {ENTER}, as a test name:
// "12{ENTER}0{ENTER}" is "12_0".
inline std::string AnswersName(std::string_view script) {
  std::string answers;
  for (std::size_t at = 0; at < script.size();) {
    if (script.substr(at, 7) == "{ENTER}") {
      answers += ' ';
      at += 7;
    } else {
      answers += script[at++];
    }
  }
  return CaseName(answers);
}

// The name generator for cases that carry their own name.
struct NamedCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace qx::test
