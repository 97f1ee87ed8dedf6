#include "shell/error_explanation.h"

#include "config/setup_record.h"

namespace qx {

namespace {

// What to do about a missing, short or overlong QXDAT; nothing for any
// other failure.
std::string SetupFileAdvice(const ServiceError& error) {
  if (error.File() != kSetupFileName) return "";
  if (error.Number() == err::kFileNotFound) return "run QXNSTAL in this folder first";
  if (error.Number() == err::kInputPastEnd || error.Number() == err::kLineBufferOverflow) {
    return "run QXNSTAL in this folder to write it again";
  }
  return "";
}

}  // namespace

std::string ExplainQxMainError(const ServiceError& error) { return ExplainError(error, SetupFileAdvice(error)); }

}  // namespace qx
