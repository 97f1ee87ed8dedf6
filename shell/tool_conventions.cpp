/*
 * Runs a Fourier tool as a loop of passes: clear, reload the setup record, run the tool's body,
 * ask the closing question, and repeat while the answer is yes. F1 arrives as an Interruption
 * exception that RunTool catches, so a tool's body needs no code for it. The passes share the
 * setup record in MainProgram; clearing empties it, so it must be reloaded before colours are set
 * from it.
 */
#include "shell/tool_conventions.h"

#include <string>

#include "services/errors.h"
#include "services/numbers.h"

namespace qx {

// The caller's position is passed on through this line, so a rejected colour is reported with both
// the dialogue step and this routine.
void SetNormalColours(MainProgram& program, StepPosition where) {
  program.console.Color(program.setup.textColor, program.setup.textBackground, where.Through());
}

void SetEmphasizedColours(MainProgram& program, StepPosition where) {
  program.console.Color(program.setup.emphColor, program.setup.emphBackground, where.Through());
}

void ClearProgram(MainProgram& program) {
  program.console.Clear();
  program.setup = SetupRecord{};
}

void ReloadSetup(MainProgram& program, StepPosition where) {
  LoadSetupRecord(program.console, program.setup, where);
  SetNormalColours(program, where);
}

void ClearAndReload(MainProgram& program, StepPosition where) {
  ClearProgram(program);
  ReloadSetup(program, where);
}

void ToolPrologue(MainProgram& program, StepPosition where) {
  program.console.Cls();
  ClearProgram(program);
  // Must follow ClearProgram, which turns the trap off; standing before the reload, it lets F1
  // interrupt the reading of QXDAT too.
  program.console.SetF1Trap(true);
  ReloadSetup(program, where);
}

void PrintCentredTitle(Console& console, std::string_view title) {
  // A 19-character title gives 30.5 + 0.5 = 31; a 20-character one gives 30.5, cut to column 30.
  console.TabTo(static_cast<int>(Int((80.0 - static_cast<double>(title.size())) / 2 + 0.5)));
  console.PrintLine(title);
}

bool AnswerIsYes(std::string_view answer) { return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y'); }

bool AskClosingQuestion(MainProgram& program, const ToolConventions& conventions) {
  program.console.ReadLine(conventions.closingPrompt, conventions.closingQuestionMark);
  return AnswerIsYes(program.console.NextText());
}

namespace {

std::string PaddedTo61(std::string_view text) {
  std::string line(text);
  line.resize(61, ' ');
  return line;
}

void InterruptionHandler(MainProgram& program, const ToolConventions& conventions) {
  Console& console = program.console;
  // The handler runs outside RunTool's try block, so an Interruption raised here would escape the
  // loop.
  console.SetF1Trap(false);
  if (conventions.handler == HandlerKind::kGraphical) {
    console.Screen(0);
    // A step of the handler's own, whichever tool was interrupted.
    ReloadSetup(program);
  }
  console.NewLine();
  console.PrintLine("INTERRUPTED!");
}

}  // namespace

Next ScoldingPath(MainProgram& program, StepPosition where) {
  Console& console = program.console;
  // RunTool returns at once after this path, skipping its own switching off of the trap.
  console.SetF1Trap(false);
  // Adding 16 selects blinking: 14 becomes 30, but a stored 16 becomes 32, which the screen
  // rejects.
  console.Color(program.setup.emphColor + 16, program.setup.emphBackground, where.Through());
  for (int i = 0; i < 3; ++i) console.NewLine();
  console.Beep();
  console.Beep();
  for (std::string_view line :
       {"What kind of meshugenah answer is that!", "I don't think you really understand what you just said!",
        "It's impossible!!", "Maybe you should go drink a cup of coffee.  Relax!",
        "Start over. Go slowly and THINK about your answers this time."}) {
    console.PrintLine(PaddedTo61(line));
  }
  console.WaitForReturn(PaddedTo61("Now hit <RETURN>."));
  return Next::kStartUp;
}

Next RunTool(MainProgram& program, const ToolConventions& conventions, const std::function<std::optional<Next>()>& body,
             StepPosition where) {
  ResultLog& results = program.console.Results();
  for (;;) {
    bool again = false;
    try {
      results.BeginRun(conventions.tool);
      ToolPrologue(program, where);
      if (std::optional<Next> elsewhere = body()) {
        results.EndRun(run_outcome::kScolded);
        return *elsewhere;
      }
      results.EndRun(run_outcome::kAnswered);
      // Asked inside the try block: F1 here, if the trap is still on, leads to the handler and the
      // question again.
      again = AskClosingQuestion(program, conventions);
    } catch (const Interruption&) {
      results.EndRun(run_outcome::kInterrupted);
      // The interrupted work is abandoned with what it had begun: a
      // reading of QXDAT that the prologue had started is closed, so that
      // the handler, or the main menu later, reads QXDAT afresh.
      program.console.CloseFiles(where.Through());
      InterruptionHandler(program, conventions);
      again = AskClosingQuestion(program, conventions);
    }
    if (!again) {
      program.console.SetF1Trap(false);
      return Next::kFourierMenu;
    }
  }
}

}  // namespace qx
