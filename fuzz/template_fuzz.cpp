// Templates. Any template with any items either formats or fails with
// error 5; a numeric field built from its parts ("+", digit positions, the
// point, "^^^^") is exactly as wide as its template, or is the "%" form,
// for every value whose exponent has two digits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "services/errors.h"
#include "services/number_text.h"

namespace {

std::string Format(const std::string& templateText, const std::vector<qx::TemplateItem>& items) {
  try {
    return qx::FormatWithTemplate(templateText, items);
  } catch (const qx::ServiceError& error) {
    FUZZ_CHECK(error.Number() == 5);
    return {};
  }
}

void CheckNumericField(FuzzedDataProvider& input) {
  std::string field;
  if (input.ConsumeBool()) field += '+';
  field += std::string(input.ConsumeIntegralInRange<std::size_t>(1, 20), '#');
  if (input.ConsumeBool()) field += '.' + std::string(input.ConsumeIntegralInRange<std::size_t>(0, 20), '#');
  if (input.ConsumeBool()) field += "^^^^";
  const double value = input.ConsumeFloatingPoint<double>();
  // An exponent of three digits widens a field by design.
  if (!std::isfinite(value) || (value != 0 && (std::fabs(value) >= 1e99 || std::fabs(value) < 1e-98))) return;
  const std::string text = Format(field, {value});
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.size() == field.size() || text[0] == '%');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CheckNumericField(input);
  std::vector<qx::TemplateItem> items(input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (qx::TemplateItem& item : items) {
    if (input.ConsumeBool()) {
      const double value = input.ConsumeFloatingPoint<double>();
      item = std::isfinite(value) ? value : 0.0;
    } else {
      item = input.ConsumeRandomLengthString(40);
    }
  }
  Format(input.ConsumeRemainingBytesAsString(), items);
  return 0;
}
