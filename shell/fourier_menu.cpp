/*
 * Shows the Fourier analysis menu and turns the accepted item number into the Next value for the
 * dispatch loop. The cases follow the order of items, so the two must change together; item 5
 * falls to the default.
 */
#include "shell/fourier_menu.h"

#include <string>
#include <vector>

#include "shell/menu_selector.h"

namespace qx {

Next RunFourierMenu(MainProgram& program) {
  const std::vector<std::string> items = {"Fourier Series Coefficients", "Plot a Truncated Fourier Series",
                                          "Greatest Common Divisor of 2 Nos.", "Rational Approximation of a Number",
                                          "Return to Main Menu"};
  const int choice = MenuSelector(program, FourierMenuLayout(), items);
  program.console.Cls();
  switch (choice) {
    case 1:
      return Next::kCoefficients;
    case 2:
      return Next::kPlotter;
    case 3:
      return Next::kGcd;
    case 4:
      return Next::kRational;
    default:
      return Next::kStartUp;
  }
}

}  // namespace qx
