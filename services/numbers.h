// The number rules of the programs: singles are float, doubles are double,
// integers are 16-bit. Computation is in double; these functions round
// where a value is stored and turn impossible results into failures.
#pragma once

#include <cstdint>
#include <source_location>

#include "services/errors.h"

namespace qx {

// Rounds to single precision; error 6 when the value is too large for a
// single, error 5 for a value that is not a number.
float Single(double value, StepPosition where = std::source_location::current());

// True when a single stores value as it is: no rounding and no overflow.
// Every whole number up to 16777216 is such a value, and above it only
// some (33554432 and 1E10 are, 16777217 and 1E20 are not).
bool SingleHoldsExactly(double value);

// Rounds to the nearest integer, a half going to the even neighbour (2.5
// gives 2, 3.5 gives 4); error 6 outside -32768..32767.
std::int16_t ToInteger(double value, StepPosition where = std::source_location::current());

// a / b; error 11 when b is 0.
double Divide(double a, double b, StepPosition where = std::source_location::current());

// The largest whole number not above value.
double Int(double value);

// A double result that must be finite; error 6 otherwise (5 for NaN).
double Checked(double value, StepPosition where = std::source_location::current());

}  // namespace qx
