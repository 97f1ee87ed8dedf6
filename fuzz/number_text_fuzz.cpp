// Number text and the numeric fields of an answer line. A finite value's
// number text must read back as the same value to 15 significant digits
// (only the very largest overflow); the longest number prefix of any text
// is no longer than the text and finite; the fields of any line are taken
// without fault, each text field no longer than the line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "services/errors.h"
#include "services/number_text.h"

namespace {

void CheckNumberText(double value) {
  if (!std::isfinite(value)) return;
  const std::string text = qx::NumberText(value);
  FUZZ_CHECK(!text.empty() && (text[0] == ' ' || text[0] == '-'));
  const std::string_view digits = std::string_view(text).substr(text[0] == ' ' ? 1 : 0);  // past the sign blank
  std::size_t length = 0;
  double back = 0;
  try {
    back = qx::NumberPrefix(digits, length);
  } catch (const qx::ServiceError&) {
    // Only the largest doubles round up, at 15 digits, beyond any double.
    FUZZ_CHECK(std::fabs(value) > 1.79769313486231e308);
    return;
  }
  FUZZ_CHECK(length == digits.size());
  FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 1e-14 || std::fabs(back - value) < 1e-300);
}

void CheckPrefix(const std::string& text) {
  std::size_t length = 0;
  try {
    const double value = qx::NumberPrefix(text, length);
    FUZZ_CHECK(length <= text.size());
    FUZZ_CHECK(std::isfinite(value));
    if (length == 0) FUZZ_CHECK(value == 0);
  } catch (const qx::ServiceError& error) {
    FUZZ_CHECK(error.Number() == 6);  // too large for a double
  }
}

void CheckFields(const std::string& line) {
  qx::FieldReader numbers(line);
  qx::FieldReader texts(line);
  // A field is taken per call, so the line's length bounds how many there
  // can be; the calls after the last field must still be harmless.
  for (std::size_t i = 0; i <= line.size() + 1; ++i) {
    try {
      FUZZ_CHECK(std::isfinite(numbers.NextNumber()));
    } catch (const qx::ServiceError& error) {
      FUZZ_CHECK(error.Number() == 6);
    }
    FUZZ_CHECK(texts.NextText().size() <= line.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CheckNumberText(input.ConsumeFloatingPoint<double>());
  CheckNumberText(static_cast<double>(input.ConsumeFloatingPoint<float>()));
  const std::string text = input.ConsumeRemainingBytesAsString();
  CheckPrefix(text);
  CheckFields(text);
  return 0;
}
