/*
 * Carries six setup fields between a record and a text file that holds bare values without names,
 * so loading and saving must keep the same field order.
 */
#include "config/setup_record.h"

#include "config/replace_file.h"
#include "services/numbers.h"

namespace qx {

void LoadSetupRecord(Console& console, SetupRecord& record, StepPosition where) {
  console.Open('I', kSetupFileName, where.Through());
  // Each value is stored as soon as it is read: 1, 7, 1, 14, 4, 9 gives location 1 and
  // graphicsMode 9, and a failure midway leaves the earlier fields changed.
  for (std::int16_t* field : {&record.location, &record.textColor, &record.textBackground, &record.emphColor,
                              &record.emphBackground, &record.graphicsMode}) {
    *field = ToInteger(console.ReadNumberFromFile(where.Through()), where.Through());
  }
  console.CloseFiles(where.Through());
}

void SaveSetupRecord(Console& console, const SetupRecord& record, const std::string& fileName, StepPosition where) {
  std::string contents;
  for (std::int16_t field : {record.location, record.textColor, record.textBackground, record.emphColor,
                             record.emphBackground, record.graphicsMode}) {
    contents += FileNumberText(field) + "\r\n";
  }
  // The name generator uses its path as given, so it needs the resolved one to put the temporary
  // file in the target's folder.
  ReplaceFile(fileName, contents, RandomTemporaryNames(ResolveProgramPath(fileName)), where.Through());
  console.CloseFiles(where.Through());
}

}  // namespace qx
