#include "services/errors.h"

#include <filesystem>
#include <string_view>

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

// A position as the report gives it: the file's name and the line.
std::string PlaceText(const std::source_location& place) {
  const std::string_view path = place.file_name();
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name) + ":" + std::to_string(place.line());
}

// The name without a drive prefix.
std::string BareName(const std::string& file) {
  if (file.size() >= 2 && file[1] == ':') return file.substr(2);
  return file;
}

}  // namespace

StepPosition StepPosition::Through(std::source_location call) const {
  StepPosition through = *this;
  through.call_ = call;
  return through;
}

std::string StepPosition::Text() const {
  std::string text = PlaceText(step_);
  if (call_) text += "/" + PlaceText(*call_);
  return text;
}

ServiceError::ServiceError(int number, StepPosition where, std::string file, FileKind kind)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " + where.Text()),
      number_(number),
      position_(where.Text()),
      file_(std::move(file)),
      kind_(kind) {
  if (!file_.empty()) folder_ = FolderOf(file_);
}

void Fail(int number, StepPosition where) { throw ServiceError(number, where); }

void Fail(int number, const std::string& file, StepPosition where) { throw ServiceError(number, where, file); }

void FailToStart(const std::string& program, StepPosition where) {
  throw ServiceError(err::kFileNotFound, where, program, FileKind::kProgram);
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
