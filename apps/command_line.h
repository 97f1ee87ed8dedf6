// The command line of QXMAIN and QXNSTAL. Both answer --help and --version
// without a terminal; QXMAIN also replays a key script without one. No
// option changes what the programs do on a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/errors.h"
#include "services/screen_keeper.h"

namespace qx {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kReplay, kWrong };
  Action action = Action::kRun;
  std::string scriptFile;  // kReplay: the key script
  std::string outFolder;   // kReplay: where the screens go
  std::string recordFile;  // kRun: where the session's keys are recorded ("" for none)
  std::string problem;     // kWrong: what is wrong, for stderr
};

// program is "QXMAIN" or "QXNSTAL"; both have --script, --out and --record.
CommandLine ReadCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// The texts of --help and --version, each ending with a new line.
std::string UsageText(const std::string& program);
std::string VersionText(const std::string& program);

// A file grown past the file size limit (ulimit -f, prlimit --fsize) is a
// write that fails (EFBIG), reported as a full disk is: QXNSTAL's save ends
// with its error report, a screen kept with Ctrl-P rings twice and the
// program goes on. By default the kernel's SIGXFSZ would end the program
// instead, so both programs ignore it before anything else.
void TakeFileSizeLimitAsAFailedWrite();

// A file name as it may be printed where a terminal shows it: unchanged
// when it is printable text (UTF-8 without control characters); otherwise
// quoted as bash reads it back, $'...', with every control character, every
// byte that is not UTF-8 and every ' and \ escaped ($'\e]0;x\a.keys'), so
// that no name can move the cursor, set a title or forge a line.
std::string PrintableName(std::string_view name);

// Flushes standard output; when what was printed could not all be written
// (a full disk, a closed pipe), says so on stderr and returns false.
bool StandardOutputWritten(const std::string& program);

// Acts on --help, --version and a wrong command line: prints and returns
// the exit status (0, 1 when the answer could not be written, or 2 for a
// wrong one); -1 for the other actions.
int AnswerCommandLine(const std::string& program, const CommandLine& line);

// After the program has given the terminal back: which screens were kept
// with Ctrl-P and in which folder, on stderr; nothing when none were.
void TellKeptScreens(const ScreenKeeper& keeper);

}  // namespace qx
