#include "services/errors.h"

#include <filesystem>

namespace qx {

namespace {

// The folder a name as the programs give it is looked for in: drive B: is
// the folder B under the current folder.
std::string FolderOf(const std::string& file) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) return "the current folder";
  if (file.size() >= 2 && (file[0] == 'B' || file[0] == 'b') && file[1] == ':') folder /= "B";
  return folder.string();
}

// The name without a drive prefix.
std::string BareName(const std::string& file) {
  if (file.size() >= 2 && file[1] == ':') return file.substr(2);
  return file;
}

}  // namespace

ServiceError::ServiceError(int number, std::source_location where, std::string file, bool program)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(where.line())),
      number_(number),
      position_(static_cast<int>(where.line())),
      file_(std::move(file)),
      program_(program) {
  if (!file_.empty()) folder_ = FolderOf(file_);
}

void Fail(int number, std::source_location where) { throw ServiceError(number, where); }

void Fail(int number, const std::string& file, std::source_location where) { throw ServiceError(number, where, file); }

void FailToStart(const std::string& program, std::source_location where) {
  throw ServiceError(err::kFileNotFound, where, program, true);
}

std::string ExplainError(const ServiceError& error) {
  const std::string name = BareName(error.File());
  const std::string in = " in the folder " + error.Folder();
  const bool withFile = !name.empty();
  switch (error.Number()) {
    case err::kIllegalFunctionCall:
      return "A value was outside the range the step allows (a colour the screen cannot show, a screen mode "
             "other than 0, 2, 8 or 9).";
    case err::kOverflow:
      return "A number was too large for where it is kept.";
    case err::kSubscriptOutOfRange:
      return "A table was used past its last element.";
    case err::kDuplicateDefinition:
      return "A table was made a second time.";
    case err::kDivisionByZero:
      return "A number was divided by zero.";
    case err::kFileNotFound:
      if (error.IsProgram()) return "The program " + name + " was not found" + in + ", or it may not be run.";
      if (withFile) return name + " was not found" + in + ".";
      return "A file was not found.";
    case err::kBadFileMode:
      return "A file was read that was open for writing, or written that was open for reading.";
    case err::kFileAlreadyOpen:
      return "A file was opened while another was still open.";
    case err::kDeviceIoError:
      return "What was written could not be made safe on the disk.";
    case err::kDiskFull:
      if (withFile) return name + " could not be written" + in + ": the disk may be full.";
      return "A file could not be written: the disk may be full.";
    case err::kInputPastEnd:
      if (withFile) return name + in + " ended before all its numbers were read.";
      return "A file ended before all its numbers were read.";
    case err::kPermissionDenied:
      if (withFile) return name + in + " may not be read.";
      return "A file may not be read.";
    case err::kPathFileAccessError:
      if (withFile) return name + " could not be created" + in + ".";
      return "A file could not be created or renamed (is the folder read-only?).";
    default:
      return "A service of the program failed.";
  }
}

}  // namespace qx
