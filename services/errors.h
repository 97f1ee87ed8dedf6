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
  ServiceError(int number, std::source_location where);
  int Number() const { return number_; }
  // The source line of the failing step: the report's pgm-ctr.
  int Position() const { return position_; }

 private:
  int number_;
  int position_;
};

[[noreturn]] void Fail(int number, std::source_location where = std::source_location::current());

// Thrown at a step boundary when F1 was pressed while the trap was on. The
// tool runner catches it and runs the tool's interruption handler.
struct Interruption {};

// Thrown by End: the program returns to the operating system.
struct ProgramEnd {};

}  // namespace qx
