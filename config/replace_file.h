// Replacing a small file whole, so that whoever reads it sees either the
// old contents or the new, never a part, and so that nothing already
// standing in the folder can redirect or stall the write.
//
// The new contents go to a temporary file created afresh beside the old
// one (never opened if a file, a link or a pipe of that name is already
// there: the next name is tried), are made durable, and the temporary file
// is then renamed over the old one. A failure at any step removes the
// temporary file and leaves the old file as it was.
//
// From the creation of the temporary file to the rename, the signals that
// end a program from outside (Ctrl-C, hang-up, termination, ...) are held
// back; one that arrives meanwhile is delivered as soon as the rename is
// done, so no ending ever leaves a temporary file behind.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "services/errors.h"

namespace qx {

// Gives the name to try next for the temporary file.
using TemporaryNames = std::function<std::string()>;

// Names of the form "<path>.<8 random letters and digits>.tmp".
TemporaryNames RandomTemporaryNames(const std::string& path);

// Replaces the file named fileName, as the programs name files ("QXDAT";
// "B:NAME" in the folder B), with contents. An existing file must be a
// plain file (not a link, a folder or a pipe: error 75) that may be
// written (error 70); its permission bits carry over to the new file. A
// missing file is created. Error 75 when no temporary file can be created
// or renamed, 70 when the folder may not be written, 61 when the disk is
// full, 57 when the contents cannot be made durable. The error report
// names the file, and what stood at its name when that was the cause.
void ReplaceFile(const std::string& fileName, std::string_view contents, const TemporaryNames& temporaryNames,
                 StepPosition where = std::source_location::current());

}  // namespace qx
