// A headless QXMAIN for the Fourier tools: runs a tool until it leaves or
// waits for a key the script does not have, and keeps where it left to.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "support/main_program_test.h"

namespace qx::test {

class FourierToolTest : public MainProgramTest {
 public:
  using MainProgramTest::Run;
  // Runs tool with the key script; next receives where the tool left to.
  RunResult Run(const std::function<Next(MainProgram&)>& tool, std::string_view script) {
    next.reset();
    return Run(script, [&] { next = tool(program); });
  }

  std::optional<Next> next;
};

}  // namespace qx::test
