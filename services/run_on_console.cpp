#include "services/run_on_console.h"

#include <cstdio>
#include <exception>

#include "services/backend.h"

namespace qx {

namespace {

// The last screen shown on the way out. Ctrl-C typed while it is shown
// (in a window too small for it) ends the wait and nothing more.
void FlushOnTheWayOut(Console& console) {
  try {
    console.Flush();
  } catch (const ProgramEnd&) {
  }
}

}  // namespace

int RunOnConsole(Console& console, const std::function<void()>& body, const ErrorExplainer& explain) {
  Backend& backend = console.GetBackend();
  try {
    body();
  } catch (const ProgramEnd&) {
    FlushOnTheWayOut(console);
    backend.Leave();
    return exit_status::kDone;
  } catch (const ServiceError& error) {
    console.SetF1Trap(false);
    console.PrintErrorReport(error.Number(), error.Position(), explain ? explain(error) : std::string());
    FlushOnTheWayOut(console);
    backend.Leave();
    return exit_status::kFailed;
  } catch (const std::exception& error) {
    backend.Leave();
    std::fprintf(stderr, "QX stopped: %s\n", error.what());
    return exit_status::kFailed;
  }
  FlushOnTheWayOut(console);
  backend.Leave();
  return exit_status::kDone;
}

}  // namespace qx
