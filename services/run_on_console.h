// Running a program's body on its console, as every program's main does:
// the error report of a failure, the terminal given back on every way out,
// and the exit status.
#pragma once

#include <functional>
#include <string>

#include "services/console.h"
#include "services/errors.h"

namespace qx {

// The plain words printed under the error report of a failure.
using ErrorExplainer = std::function<std::string(const ServiceError&)>;

// Runs a program's body on its console: an error report for a service
// failure, with explain's words under it, a clean end otherwise. The
// terminal is given back in every case. Returns the process exit status:
// kFailed after an error report or an unexpected fault, kDone otherwise.
int RunOnConsole(
    Console& console, const std::function<void()>& body,
    const ErrorExplainer& explain = [](const ServiceError& error) { return ExplainError(error); });

}  // namespace qx
