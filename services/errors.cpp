/*
 * Turns a failed step into a thrown ServiceError, and that error later into the sentence a user
 * reads. The Fail functions and FailToStart build the error, whose constructor fixes the position
 * as text and, when a file is named, the folder it was looked for in. ExplainError reads those
 * stored values back: Statement picks the wording by error number and then by what is known of the
 * file, and ExplainError adds the advice and the full stop. Nothing here prints or catches.
 */
#include "services/errors.h"

#include <filesystem>
#include <string_view>

#include "services/line_limit.h"

namespace qx {

namespace {

// The folder a name as the programs give it is looked for in: drive B: is
// the folder B under the current folder.
std::string FolderOf(const std::string& file) {
  // The error_code form of current_path reports failure without throwing, so a working folder that
  // has been removed cannot replace the ServiceError being built with a filesystem error.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) return "the current folder";
  // "B:QXDAT" run from /home/ann/qx gives /home/ann/qx/B, while "QXDAT" gives /home/ann/qx.
  // ResolveProgramPath makes the same mapping on its own for opening files, so a change to one
  // needs the other, or the report names the wrong folder.
  if (file.size() >= 2 && (file[0] == 'B' || file[0] == 'b') && file[1] == ':') folder /= "B";
  return folder.string();
}

// A position as the report gives it: the file's name and the line.
std::string PlaceText(const std::source_location& place) {
  const std::string_view path = place.file_name();
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name) + ":" + std::to_string(place.line());
}

// What stands at a name, as a sentence says it.
std::string FileTypeWords(FileType type) {
  switch (type) {
    case FileType::kNone:
      return "nothing";
    case FileType::kPlain:
      return "a plain file";
    case FileType::kFolder:
      return "a folder";
    case FileType::kLink:
      return "a symbolic link";
    case FileType::kPipe:
      return "a named pipe (FIFO)";
    case FileType::kDevice:
      return "a device";
    case FileType::kSocket:
      return "a socket";
  }
  return "something else";
}

// The name without a drive prefix.
std::string BareName(const std::string& file) {
  if (file.size() >= 2 && file[1] == ':') return file.substr(2);
  return file;
}

}  // namespace

// Works on a copy, so a shared routine can derive a new position for each service call from the
// one it was given. A second Through replaces the earlier call and does not add to it.
StepPosition StepPosition::Through(std::source_location call) const {
  StepPosition through = *this;
  through.call_ = call;
  return through;
}

std::string StepPosition::Text() const {
  std::string text = PlaceText(step_);
  if (call_) {
    text += '/';
    text += PlaceText(*call_);
  }
  return text;
}

// The folder is looked up now, so a later change of the working folder does not alter the report.
// The body reads file_.name because the parameter has already been moved from.
ServiceError::ServiceError(int number, StepPosition where, FailedFile file)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " + where.Text()),
      number_(number),
      position_(where.Text()),
      file_(std::move(file)) {
  if (!file_.name.empty()) folder_ = FolderOf(file_.name);
}

void Fail(int number, StepPosition where) { throw ServiceError(number, where); }

void Fail(int number, FailedFile file, StepPosition where) { throw ServiceError(number, where, std::move(file)); }

// FileUse::kStart makes IsProgram true, which selects the program wording for error 53.
void FailToStart(const std::string& program, StepPosition where) {
  throw ServiceError(err::kFileNotFound, where, {.name = program, .use = FileUse::kStart});
}

namespace {

// The words of ExplainError without their full stop.
std::string Statement(const ServiceError& error) {
  const std::string name = BareName(error.File());
  // Without a file the folder is empty and this phrase has no ending, so the cases that may lack a
  // file test withFile first.
  const std::string in = " in the folder " + error.Folder();
  const bool withFile = !name.empty();
  const bool written = error.Use() == FileUse::kWrite;
  // Something other than a plain file stands at the name.
  const bool notPlain = error.Found() != FileType::kNone && error.Found() != FileType::kPlain;
  switch (error.Number()) {
    case err::kIllegalFunctionCall:
      return "A value was outside the range the step allows (a colour the screen cannot show, a screen mode "
             "other than 0, 2, 8 or 9)";
    case err::kOverflow:
      return "A number was too large for where it is kept";
    case err::kSubscriptOutOfRange:
      return "A table was used past its last element";
    case err::kDuplicateDefinition:
      return "A table was made a second time";
    case err::kDivisionByZero:
      return "A number was divided by zero";
    case err::kLineBufferOverflow:
      // Field 0 means that no field was being read. FileChannel counts from 1: after two good
      // fields, an overlong one is reported as field 3.
      if (withFile && error.Field() > 0) {
        return "Field " + std::to_string(error.Field()) + " of " + name + in + " is longer than " +
               std::to_string(kLineLimit) + " characters";
      }
      return "A field was longer than " + std::to_string(kLineLimit) + " characters";
    case err::kFileNotFound:
      // Tested before withFile, since a program to start normally has a name too and would get the
      // plain file wording.
      if (error.IsProgram()) return "The program " + name + " was not found" + in + ", or it may not be run";
      if (withFile) return name + " was not found" + in;
      return "A file was not found";
    case err::kBadFileMode:
      return "A file was read that was open for writing, or written that was open for reading";
    case err::kFileAlreadyOpen:
      return "A file was opened while another was still open";
    case err::kDeviceIoError:
      if (withFile) return "What was written to " + name + in + " could not be made safe on the disk";
      return "What was written could not be made safe on the disk";
    case err::kDiskFull:
      if (withFile) return name + " could not be written" + in + ": the disk may be full";
      return "A file could not be written: the disk may be full";
    case err::kInputPastEnd:
      if (withFile) return name + in + " ended before all its numbers were read";
      return "A file ended before all its numbers were read";
    case err::kTooManyFiles:
      if (withFile) return name + in + " could not be " + (written ? "written" : "read") + ": too many files are open";
      return "A file could not be opened: too many files are open";
    case err::kPermissionDenied:
      // A plain file found at the name means that the file itself blocks the write; with anything
      // else recorded, the next test blames the folder.
      if (withFile && written && error.Found() == FileType::kPlain) {
        return name + in + " is marked read-only: it could not be written";
      }
      if (withFile && written) return name + " could not be written" + in + ": the folder may not be written";
      if (withFile) return name + in + " may not be read";
      return "A file may not be read or written";
    case err::kPathFileAccessError:
      // Opening a folder for reading arrives with kFolder and kRead, giving "is a folder, not a
      // plain file" with no ending about replacement. When nothing was recorded, as when
      // FileChannel fails to open for output, the sentence below is used.
      if (withFile && notPlain) {
        return name + in + " is " + FileTypeWords(error.Found()) + ", not a plain file" +
               (written ? ": it was not replaced" : "");
      }
      if (withFile) return name + " could not be written" + in + ": no file could be created or renamed there";
      return "A file could not be created or renamed";
    default:
      return "A service of the program failed";
  }
}

}  // namespace

std::string ExplainError(const ServiceError& error, std::string_view advice) {
  std::string words = Statement(error);
  if (!advice.empty()) words += ": " + std::string(advice);
  return words + ".";
}

// The ServiceError constructor builds the same wording separately for what(), so the two must be
// changed together.
std::string ErrorReportLine(int number, std::string_view position) {
  return "Error " + std::to_string(number) + " at pgm-ctr: " + std::string(position);
}

}  // namespace qx
