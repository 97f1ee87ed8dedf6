#include "apps/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qx {

CommandLine ReadCommandLine(const std::string& /*program*/, const std::vector<std::string>& arguments) {
  CommandLine line;
  auto wrong = [&](const std::string& problem) {
    line.action = CommandLine::Action::kWrong;
    line.problem = problem;
    return line;
  };
  bool help = false, version = false, optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An option with a value takes it as the next word or after '='
    // (--script KEYS, --script=KEYS), as GNU programs do.
    const std::string name = argument.substr(0, argument.find('='));
    const bool valueJoined = name.size() < argument.size();
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      return wrong("unexpected argument '" + argument + "'");
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (name == "--script" || name == "--out" || name == "--record") {
      std::string value;
      if (valueJoined) {
        value = argument.substr(name.size() + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      }
      if (value.empty()) return wrong("option " + name + " needs a file name");
      (name == "--script" ? line.scriptFile : name == "--out" ? line.outFolder : line.recordFile) = value;
    } else {
      return wrong("unknown option '" + argument + "'");
    }
  }
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (version) {
    line.action = CommandLine::Action::kVersion;
  } else if (!line.scriptFile.empty() || !line.outFolder.empty()) {
    if (line.scriptFile.empty()) return wrong("--out needs --script KEYS");
    if (line.outFolder.empty()) return wrong("--script needs --out DIR");
    // A replay takes no keys from a user: there is nothing to record.
    if (!line.recordFile.empty()) return wrong("--record is for a session on the terminal, not a replay");
    line.action = CommandLine::Action::kReplay;
  }
  return line;
}

std::string UsageText(const std::string& program) {
  const bool main = program == "QXMAIN";
  std::string text = "Usage: " + program + " [--record FILE]\n       " + program + " --script KEYS --out DIR\n";
  text += main ? "QX - Circuit and Systems Design, the main program. It works in the current\n"
                 "folder, which must hold QXDAT (written there by QXNSTAL).\n"
               : "QX - Circuit and Systems Design, the setup program: chooses the graphics\n"
                 "screen and the colours of normal and emphasized text, and writes them to\n"
                 "QXDAT in the current folder.\n";
  text +=
      "\n"
      "  --record FILE  write every key of the session to FILE as it is typed, in\n"
      "                 the language of --script, so that replaying FILE gives the\n"
      "                 same screens; FILE must not exist yet.\n"
      "  --script KEYS --out DIR  run without a terminal, the keys read from the\n"
      "                 file KEYS: one line of typed text per line, ENTER at each\n"
      "                 line end ({NOENTER} ends a line without it), and key names\n"
      "                 in braces: {F1} {ESC} {UP} {DOWN} {LEFT} {RIGHT} {BS}\n"
      "                 {CTRLP} ({LBRACE} for a '{'). Every screen kept with\n"
      "                 {CTRLP}, and the last screen when the keys run out, goes to\n"
      "                 DIR as QX-NNNN.png and QX-NNNN.txt";
  text += main ? "\n                 (with QX-NNNN.wav and .csv where the screen shows a series),\n"
                 "                 and what the tools answered to DIR/results.json.\n"
               : ".\n";
  text +=
      "                 KEYS may be a folder: each of its *.keys files, in name\n"
      "                 order, is replayed on its own into DIR/NAME for NAME.keys.\n"
      "  -h, --help     show this text and end\n"
      "  --version      show the version and end\n"
      "The options with a value may also be written --record=FILE, --script=KEYS\n"
      "and --out=DIR.\n";
  if (main) {
    text +=
        "\n"
        "On the terminal, Ctrl-P at any prompt keeps the screen shown in the current\n"
        "folder as QX-NNNN.png and QX-NNNN.txt (with QX-NNNN.wav and .csv where the\n"
        "screen shows a series); a bell says it was kept, two bells\n"
        "that it could not be written. F1 (or Ctrl-F) interrupts a tool.\n";
  }
  return text;
}

std::string VersionText(const std::string& program) {
  return program + " (QX - Circuit and Systems Design) " QX_VERSION "\n";
}

bool StandardOutputWritten(const std::string& program) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int error = errno;
  std::fprintf(stderr, "%s: standard output could not be written: %s\n", program.c_str(), std::strerror(error));
  return false;
}

int AnswerCommandLine(const std::string& program, const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
      return StandardOutputWritten(program) ? exit_status::kDone : exit_status::kFailed;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return StandardOutputWritten(program) ? exit_status::kDone : exit_status::kFailed;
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
  const std::string folder = keeper.ShownFolder();
  if (!kept.empty()) {
    std::string names = kept.front();
    if (kept.size() > 1) names += (kept.size() == 2 ? " and " : " to ") + kept.back();
    // The endings of every file kept, in the order of a set: a screen of a
    // series keeps its sound and numbers beside the picture and the text.
    std::vector<std::string> endings;
    for (const std::string& file : keeper.KeptFiles()) {
      const std::string ending = file.substr(file.find('.'));
      if (std::find(endings.begin(), endings.end(), ending) == endings.end()) endings.push_back(ending);
    }
    std::string kinds;
    for (std::size_t i = 0; i < endings.size(); ++i) {
      kinds += (i == 0 ? "" : i + 1 == endings.size() ? " and " : ", ") + endings[i];
    }
    std::fprintf(stderr, "QX: screens kept in %s: %s (%s)\n", folder.c_str(), names.c_str(), kinds.c_str());
  }
  if (keeper.Failures() > 0) {
    std::fprintf(stderr, "QX: %d screen(s) could not be kept: %s\n", keeper.Failures(), keeper.LastFailure().c_str());
  }
}

}  // namespace qx
