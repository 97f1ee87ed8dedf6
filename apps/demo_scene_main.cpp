// Shows the demonstration scene on graphics screens 2, 8 and 9 in this
// terminal, one after the other, to see how pictures look here.
#include <cstdio>
#include <exception>
#include <memory>

#include "apps/demo_scene.h"
#include "platform/terminal_backend.h"
#include "services/console.h"
#include "services/run_on_console.h"

int main() {
  std::unique_ptr<qx::Backend> backend;
  try {
    backend = qx::MakeTerminalBackend();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demo_scene: %s\n", error.what());
    return qx::exit_status::kFailed;
  }
  qx::Console console(*backend);
  return qx::RunOnConsole(console, [&console] {
    for (int mode : {2, 8, 9}) qx::ShowDemoScene(console, mode);
    console.Screen(0);
    console.PrintLine("The demonstration scene was shown on graphics screens 2, 8 and 9.");
    console.End();
  });
}
