// The failures of the services. Every failure ends the program with the
// error report; only the program's top level catches ServiceError.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace qx {

// Error numbers of the services.
namespace err {
constexpr int kIllegalFunctionCall = 5;  // an argument outside its range
constexpr int kOverflow = 6;             // a value too large for its type
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDuplicateDefinition = 10;  // an array dimensioned twice
constexpr int kDivisionByZero = 11;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccessError = 75;
}  // namespace err

class ServiceError : public std::runtime_error {
 public:
  // file: the file or program name the failing step worked on, as the
  // program named it ("QXDAT", "B:TOPIC3.EXE"); empty when none.
  // program: file is a program file that was to be started.
  ServiceError(int number, std::source_location where, std::string file = {}, bool program = false);
  int Number() const { return number_; }
  // The source line of the failing step: the report's pgm-ctr.
  int Position() const { return position_; }
  const std::string& File() const { return file_; }
  bool IsProgram() const { return program_; }
  // The folder the file was looked for in, as an absolute path; empty when
  // there is no file.
  const std::string& Folder() const { return folder_; }

 private:
  int number_;
  int position_;
  std::string file_;
  std::string folder_;
  bool program_;
};

[[noreturn]] void Fail(int number, std::source_location where = std::source_location::current());
// A failure of a step that worked on the file or program named file.
[[noreturn]] void Fail(int number, const std::string& file,
                       std::source_location where = std::source_location::current());
// A failure to start the program file named program.
[[noreturn]] void FailToStart(const std::string& program, std::source_location where = std::source_location::current());

// The line of plain words printed under the error report: what failed and,
// for a file, where it was looked for ("QXDAT was not found in the folder
// /home/ann/qx."). It never depends on the report's position.
std::string ExplainError(const ServiceError& error);

// Thrown at a step boundary when F1 was pressed while the trap was on. The
// tool runner catches it and runs the tool's interruption handler.
struct Interruption {};

// Thrown by End: the program returns to the operating system.
struct ProgramEnd {};

}  // namespace qx
