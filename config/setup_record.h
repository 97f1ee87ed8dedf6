// The choices made once with QXNSTAL and read by QXMAIN: where two topic
// programs are found, the colours of normal and emphasized text, and the
// graphics screen of every plot. Kept in the text file QXDAT, one number a
// line.
#pragma once

#include <cstdint>
#include <string>

#include "services/console.h"

namespace qx {

struct SetupRecord {
  std::int16_t location = 0;  // 1: current folder; 2: drive B:
  std::int16_t textColor = 0;
  std::int16_t textBackground = 0;
  std::int16_t emphColor = 0;
  std::int16_t emphBackground = 0;
  std::int16_t graphicsMode = 0;  // 2, 8 or 9
};

inline constexpr const char* kSetupFileName = "QXDAT";

// Fills all six fields from QXDAT in the current folder. Fields, not lines:
// blanks, commas and line ends separate them; each is rounded to the
// nearest integer, halves to even. Error 53 when the file is missing, 62
// when it has fewer than six fields, 6 for a value outside 16 bits.
void LoadSetupRecord(Console& console, SetupRecord& record, StepPosition where = std::source_location::current());

// Writes the six fields, one a line ended by CR LF, then closes the file
// channel. The file is replaced whole (ReplaceFile): a failed save leaves
// the old file as it was. An existing fileName that is a link or not a
// plain file is refused with error 75, one marked read-only with error 70.
void SaveSetupRecord(Console& console, const SetupRecord& record, const std::string& fileName,
                     StepPosition where = std::source_location::current());

}  // namespace qx
