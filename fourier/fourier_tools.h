// The four tools of the Fourier analysis menu. Each runs until it leaves
// and returns where QXMAIN goes next.
#pragma once

#include "shell/main_program.h"

namespace qx {

Next RunCoefficientsTool(MainProgram& program);  // "Fourier Series Coefficients"
Next RunSeriesPlotter(MainProgram& program);     // "Plot a Truncated Fourier Series"
Next RunGcdTool(MainProgram& program);           // "Greatest Common Divisor of 2 Nos."
Next RunRationalTool(MainProgram& program);      // "Rational Approximation of a Number"

}  // namespace qx
