/*
 * Turns a computed double into a value that may be stored, or into a failure reported at the
 * caller's position through Fail.
 */
#include "services/numbers.h"

#include <cfloat>
#include <cmath>

#include "services/errors.h"

namespace qx {

float Single(double value, StepPosition where) {
  if (std::isnan(value)) Fail(err::kIllegalFunctionCall, where);
  const float single = static_cast<float>(value);
  if (std::isinf(single)) Fail(err::kOverflow, where);
  return single;
}

bool SingleHoldsExactly(double value) {
  // Compares back in double: 16777217 becomes 16777216 as a float, so the result is false.
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX && static_cast<double>(static_cast<float>(value)) == value;
}

std::int16_t ToInteger(double value, StepPosition where) {
  if (std::isnan(value)) Fail(err::kIllegalFunctionCall, where);
  // nearbyint rounds halves to even in the default rounding mode.
  const double rounded = std::nearbyint(value);
  // Tests the rounded value: 32767.4 passes as 32767, while 32767.5 goes to the even 32768 and
  // overflows.
  if (rounded < -32768.0 || rounded > 32767.0) Fail(err::kOverflow, where);
  return static_cast<std::int16_t>(rounded);
}

double Divide(double a, double b, StepPosition where) {
  // Tested before dividing, so 0 / 0 reports division by zero, not the NaN error from Checked.
  if (b == 0) Fail(err::kDivisionByZero, where);
  return Checked(a / b, where);
}

double Int(double value) { return std::floor(value); }

double Checked(double value, StepPosition where) {
  if (std::isnan(value)) Fail(err::kIllegalFunctionCall, where);
  if (std::isinf(value)) Fail(err::kOverflow, where);
  return value;
}

}  // namespace qx
