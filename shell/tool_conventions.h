// The conventions every Fourier analysis tool follows: the prologue, the
// F1 interruption with its handler, the closing question and the scolding
// path.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/main_program.h"

namespace qx {

// What the interruption handler does before it prints "INTERRUPTED!".
enum class HandlerKind {
  kText,       // nothing: the tool shows only the text screen
  kGraphical,  // back to the text screen, the setup record reloaded, the normal colours set
};

struct ToolConventions {
  // The tool's name in the answers kept as data ("gcd").
  std::string_view tool;
  // The closing question's prompt and whether "? " follows it.
  std::string_view closingPrompt;
  QuestionMark closingQuestionMark = QuestionMark::kNone;
  HandlerKind handler = HandlerKind::kText;
};

// Clear screen and Clear (files closed, F1 trap off, the setup record
// emptied), the F1 trap on, the setup record loaded, the normal colours.
void ToolPrologue(MainProgram& program, StepPosition where = std::source_location::current());

// Clear: files closed, the F1 trap off and the setup record emptied. The
// tool's own values are dropped by the tool.
void ClearProgram(MainProgram& program);

// The setup record loaded from QXDAT and the normal colours set.
void ReloadSetup(MainProgram& program, StepPosition where = std::source_location::current());

// Clear, then the setup record reloaded and the normal colours set: the
// prologue without clearing the screen and without the F1 trap, as two
// tools do before their closing question.
void ClearAndReload(MainProgram& program, StepPosition where = std::source_location::current());

// Prints a tool's title centred on the 80-column line, from column
// INT((80 - length) / 2 + 0.5), and ends the line.
void PrintCentredTitle(Console& console, std::string_view title);

// Yes when the first character is "y" or "Y".
bool AnswerIsYes(std::string_view answer);

// The closing question: the prompt, then the first text field of the line.
bool AskClosingQuestion(MainProgram& program, const ToolConventions& conventions);

// The answer to impossible input: five blinking lines in the emphasized
// colours, two beeps, a RETURN, then the restart of the main menu.
Next ScoldingPath(MainProgram& program, StepPosition where = std::source_location::current());

// One tool's run: prologue, the tool's own steps, closing question; again
// from the prologue on yes, else to the Fourier analysis menu. body is a
// pass of the tool's own steps after the prologue; it returns a place to
// go (the scolding path's restart) or nothing to go on to the closing
// question. An F1 press while the trap is on abandons the pass (the
// prologue's reading of QXDAT too, its file closed) and runs the
// interruption handler, which leads to the closing question.
Next RunTool(MainProgram& program, const ToolConventions& conventions, const std::function<std::optional<Next>()>& body,
             StepPosition where = std::source_location::current());

}  // namespace qx
