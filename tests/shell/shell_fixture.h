// A headless QXMAIN for the shell's dialogues, with the colours of the
// usual example and a run of the whole program.
#pragma once

#include <string_view>

#include "apps/main_dispatch.h"
#include "support/main_program_test.h"

namespace qx::test {

constexpr int kTextColor = 7, kTextBackground = 1, kEmphColor = 14, kEmphBackground = 4;

class ShellTest : public MainProgramTest {
 public:
  // The whole program from its start, until it waits, ends or fails.
  RunResult RunProgram(std::string_view script) {
    return Run(script, [this] { RunQxMain(program); });
  }
};

}  // namespace qx::test
