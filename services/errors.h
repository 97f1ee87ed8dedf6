// The failures of the services. Every failure ends the program with the
// error report; only the program's top level catches ServiceError.
#pragma once

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/file_type.h"

namespace qx {

// Error numbers of the services.
namespace err {
constexpr int kIllegalFunctionCall = 5;  // an argument outside its range
constexpr int kOverflow = 6;             // a value too large for its type
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDuplicateDefinition = 10;  // an array dimensioned twice
constexpr int kDivisionByZero = 11;
constexpr int kLineBufferOverflow = 23;  // a field longer than a line holds
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIoError = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kTooManyFiles = 67;  // no file could be opened: too many are open
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccessError = 75;
}  // namespace err

// Where a step stands in the program's source: the line of the dialogue
// step and, when a shared routine made a service call on that step's
// behalf, the line of that call. A failure report names it (the pgm-ctr),
// so that each step of each dialogue has a position of its own, however
// many steps share a routine.
//
// Every service and every shared routine takes one as its last argument,
// defaulted to the line that calls it. A shared routine hands its own on
// unchanged to the shared routines it calls, and Through() to the
// services it calls.
class StepPosition {
 public:
  // The step on the line step. Not explicit: a service's default argument
  // is the source_location of its caller's line.
  StepPosition(std::source_location step = std::source_location::current()) : step_(step) {}
  // The same step, its service call made on the line call of a shared
  // routine.
  StepPosition Through(std::source_location call = std::source_location::current()) const;
  // "start_up.cpp:27", or with the call of a shared routine
  // "start_up.cpp:27/setup_record.cpp:12": each the source file's name
  // without its folder (names do not repeat across folders) and the line.
  std::string Text() const;

 private:
  std::source_location step_;
  std::optional<std::source_location> call_;
};

// What a failing step did with its file.
enum class FileUse { kRead, kWrite, kStart };

// The file a failing step worked on.
struct FailedFile {
  // As the program named it ("QXDAT", "B:TOPIC3.EXE").
  std::string name;
  FileUse use = FileUse::kRead;
  // What stood at the name when that is why the step failed (a folder
  // where a file was to be read, a file marked read-only where it was to
  // be replaced); kNone otherwise.
  FileType found = FileType::kNone;
  // The field the step was reading, counted from 1; 0 when none.
  int field = 0;
};

class ServiceError : public std::runtime_error {
 public:
  ServiceError(int number, StepPosition where, FailedFile file = {});
  int Number() const { return number_; }
  // The position of the failing step: the report's pgm-ctr.
  const std::string& Position() const { return position_; }
  // The file's name as the program named it; empty when there is none.
  const std::string& File() const { return file_.name; }
  FileUse Use() const { return file_.use; }
  bool IsProgram() const { return file_.use == FileUse::kStart; }
  FileType Found() const { return file_.found; }
  int Field() const { return file_.field; }
  // The folder the file was looked for in, as an absolute path; empty when
  // there is no file.
  const std::string& Folder() const { return folder_; }

 private:
  int number_;
  std::string position_;
  FailedFile file_;
  std::string folder_;
};

[[noreturn]] void Fail(int number, StepPosition where = std::source_location::current());
// A failure of a step that worked on a file.
[[noreturn]] void Fail(int number, FailedFile file, StepPosition where = std::source_location::current());
// A failure to start the program file named program.
[[noreturn]] void FailToStart(const std::string& program, StepPosition where = std::source_location::current());

// The first line of an error report: "Error N at pgm-ctr: P".
std::string ErrorReportLine(int number, std::string_view position);

// The line of plain words printed under the error report: what failed and,
// for a file, where it was looked for ("QXDAT was not found in the folder
// /home/ann/qx."); when advice is given, what the user can do about it
// follows in the same sentence ("...: run QXNSTAL in this folder first.").
// It never depends on the report's position.
std::string ExplainError(const ServiceError& error, std::string_view advice = {});

// The exit status of both programs, one rule for every way out.
namespace exit_status {
constexpr int kDone = 0;     // ended as the user asked (also Ctrl-C, --help, --version)
constexpr int kFailed = 1;   // could not do its work: an error report, a terminal it cannot use, a screen not kept
constexpr int kMisused = 2;  // called wrongly: an unknown option, a key script that cannot be read
}  // namespace exit_status

// Thrown at a step boundary when F1 was pressed while the trap was on. The
// tool runner catches it and runs the tool's interruption handler.
struct Interruption {};

// Thrown by End: the program returns to the operating system.
struct ProgramEnd {};

}  // namespace qx
