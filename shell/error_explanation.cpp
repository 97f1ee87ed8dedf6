#include "shell/error_explanation.h"

#include "config/setup_record.h"

namespace qx {

std::string ExplainQxMainError(const ServiceError& error) {
  std::string words = ExplainError(error);
  if (error.File() != kSetupFileName || words.empty() || words.back() != '.') return words;
  words.pop_back();
  if (error.Number() == err::kFileNotFound) return words + ": run QXNSTAL in this folder first.";
  if (error.Number() == err::kInputPastEnd || error.Number() == err::kLineBufferOverflow) {
    return words + ": run QXNSTAL in this folder to write it again.";
  }
  return words + ".";
}

}  // namespace qx
