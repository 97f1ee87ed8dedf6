// What all of QXMAIN's dialogues share, and where control goes between
// them. Dialogues never call each other: each returns where to go next and
// the program's dispatch loop goes there.
#pragma once

#include "config/setup_record.h"
#include "services/console.h"

namespace qx {

enum class Next {
  kStartUp,       // the start-up sequence and main menu (also the restart)
  kFourierMenu,   // the Fourier analysis menu
  kCoefficients,  // Fourier series coefficients from samples
  kPlotter,       // plot a truncated Fourier series
  kGcd,           // greatest common divisor and waveform period
  kRational,      // rational approximation
  kEnd,           // return to the operating system
};

struct MainProgram {
  Console& console;
  SetupRecord setup;
};

// Sets textColor on textBackground.
void SetNormalColours(MainProgram& program, StepPosition where = std::source_location::current());
// Sets emphColor on emphBackground.
void SetEmphasizedColours(MainProgram& program, StepPosition where = std::source_location::current());

}  // namespace qx
