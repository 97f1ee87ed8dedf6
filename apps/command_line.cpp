#include "apps/command_line.h"

#include <cstdio>
#include <filesystem>

namespace qx {

CommandLine ReadCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  CommandLine line;
  auto wrong = [&](const std::string& problem) {
    line.action = CommandLine::Action::kWrong;
    line.problem = problem;
    return line;
  };
  const bool replays = program == "QXMAIN";
  bool help = false, version = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (replays && (argument == "--script" || argument == "--out")) {
      if (i + 1 >= arguments.size()) return wrong("option " + argument + " needs a file name");
      (argument == "--script" ? line.scriptFile : line.outFolder) = arguments[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      return wrong("unknown option '" + argument + "'");
    } else {
      return wrong("unexpected argument '" + argument + "'");
    }
  }
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (version) {
    line.action = CommandLine::Action::kVersion;
  } else if (!line.scriptFile.empty() || !line.outFolder.empty()) {
    if (line.scriptFile.empty()) return wrong("--out needs --script KEYS");
    if (line.outFolder.empty()) return wrong("--script needs --out DIR");
    line.action = CommandLine::Action::kReplay;
  }
  return line;
}

std::string UsageText(const std::string& program) {
  if (program == "QXMAIN") {
    return "Usage: QXMAIN\n"
           "       QXMAIN --script KEYS --out DIR\n"
           "QX - Circuit and Systems Design, the main program. It works in the current\n"
           "folder, which must hold QXDAT (written there by QXNSTAL).\n"
           "\n"
           "  --script KEYS --out DIR  run without a terminal, the keys read from the\n"
           "                 file KEYS: one line of typed text per line, ENTER at each\n"
           "                 line end, and key names in braces: {F1} {ESC} {UP} {DOWN}\n"
           "                 {LEFT} {RIGHT} {BS} {CTRLP} ({LBRACE} for a '{'). Every\n"
           "                 screen kept with {CTRLP}, and the last screen when the\n"
           "                 keys run out, goes to DIR as QX-NNNN.png and QX-NNNN.txt.\n"
           "                 KEYS may be a folder: each of its *.keys files, in name\n"
           "                 order, is replayed on its own into DIR/NAME for NAME.keys.\n"
           "  --help         show this text and end\n"
           "  --version      show the version and end\n"
           "\n"
           "On the terminal, Ctrl-P at any prompt keeps the screen shown in the current\n"
           "folder as QX-NNNN.png and QX-NNNN.txt; a bell says it was kept, two bells\n"
           "that it could not be written. F1 (or Ctrl-F) interrupts a tool.\n";
  }
  return "Usage: " + program +
         "\n"
         "QX - Circuit and Systems Design, the setup program: chooses the graphics\n"
         "screen and the colours of normal and emphasized text, and writes them to\n"
         "QXDAT in the current folder.\n"
         "\n"
         "  --help         show this text and end\n"
         "  --version      show the version and end\n";
}

std::string VersionText(const std::string& program) {
  return program + " (QX - Circuit and Systems Design) " QX_VERSION "\n";
}

int AnswerCommandLine(const std::string& program, const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
      return exit_status::kDone;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return exit_status::kDone;
    case CommandLine::Action::kWrong:
      std::fprintf(stderr, "%s: %s (%s --help tells the options)\n", program.c_str(), line.problem.c_str(),
                   program.c_str());
      return exit_status::kMisused;
    default:
      return -1;
  }
}

void TellKeptScreens(const ScreenKeeper& keeper) {
  const std::vector<std::string>& kept = keeper.Kept();
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(keeper.Folder(), ec).lexically_normal().string();
  if (!kept.empty()) {
    std::string names = kept.front();
    if (kept.size() > 1) names += (kept.size() == 2 ? " and " : " to ") + kept.back();
    std::fprintf(stderr, "QX: screens kept in %s: %s (.png and .txt)\n", folder.c_str(), names.c_str());
  }
  if (keeper.Failures() > 0) {
    std::fprintf(stderr, "QX: %d screen(s) could not be kept: %s\n", keeper.Failures(), keeper.LastFailure().c_str());
  }
}

}  // namespace qx
