/*
 * Turns a program's arguments into a CommandLine, answers those that need no session, and words
 * the messages about kept screens. ReadCommandLine settles on one Action; AnswerCommandLine then
 * prints for help, version and wrong lines and hands back -1 for the rest, so the caller parses
 * first and asks second. TellKeptScreens comes after the session and passes the folder and the
 * failure text through PrintableName. Nothing is kept between calls but the signal setting, which
 * holds for the whole process.
 */
#include "apps/command_line.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qx {

// A mistake returns at once, so it wins over options read before it: "--help --bogus" is kWrong,
// not kHelp. The loop only notes what it accepts; the action is chosen after it, in the order
// help, version, replay. With none of these it stays kRun, with or without a record file.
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
    // Without '=' find gives npos and name is the whole argument, so the sizes are equal. "--out="
    // gives 5 against 6 characters: joined, with an empty value that is refused below instead of
    // taking the next word.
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
        // The next word is taken whatever it looks like, so "--script --out" names a file "--out".
        // Moving i on keeps the loop from reading that word as an option too.
        value = arguments[++i];
      }
      // Covers a missing word, an empty one and nothing after '='. The checks after the loop rely
      // on it: there an empty field means the option was not given. A repeated option overwrites
      // the earlier value.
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

namespace {

// The length of the UTF-8 sequence of a printable character at the start
// of text; 0 for a control character (C0, DEL, C1) or a byte that does not
// begin a whole sequence.
std::size_t PrintableCharacterAt(std::string_view text) {
  // text must not be empty: the lead byte is read before any size check. The unsigned type keeps
  // bytes from 0x80 up from comparing as negative.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  std::size_t length = 0;
  char32_t code = 0;
  // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 only codes past 0x10ffff,
  // so both end in the 0 below.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: c3 a9 starts with code 3, then 3 << 6 | 0x29 gives
    // 0xe9.
    code = code << 6 | (byte(i) & 0x3f);
  }
  // Indexed by length: the smallest code that needs that many bytes. e0 80 af decodes to 0x2f,
  // under 0x800, so this overlong '/' is refused.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;  // the C1 controls
  return length;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  bool printable = true;
  // The first pass only decides whether quoting is needed. A length of 0 leaves at where it is but
  // also clears printable, which ends the loop. An empty name comes back empty.
  for (std::size_t at = 0; at < name.size() && printable;) {
    const std::size_t length = PrintableCharacterAt(name.substr(at));
    printable = length > 0;
    at += length;
  }
  if (printable) return std::string(name);
  std::string quoted = "$'";
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = PrintableCharacterAt(name.substr(at));
    if (length > 0) {
      const char ch = name[at];
      if (ch == '\\' || ch == '\'') quoted += '\\';
      quoted.append(name.substr(at, length));
      at += length;
      continue;
    }
    // Only one byte is taken, and the scan tries again at the next. U+009B, stored as c2 9b,
    // becomes \xc2\x9b, because 9b alone begins no sequence either.
    const auto byte = static_cast<unsigned char>(name[at++]);
    switch (byte) {
      case '\a':
        quoted += "\\a";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case 0x1b:
        quoted += "\\e";
        break;
      default: {
        char hex[8];
        // Two digits are written even for small values: bash reads at most two after \x, so a
        // digit that follows in the name is not drawn into the escape.
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        quoted += hex;
      }
    }
  }
  quoted += '\'';
  return quoted;
}

void TakeFileSizeLimitAsAFailedWrite() { std::signal(SIGXFSZ, SIG_IGN); }

bool StandardOutputWritten(const std::string& program) {
  // ferror also catches a write that failed before this flush, when the buffer may be empty by now
  // and fflush succeeds.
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
    // One name stands alone, two are joined as "A and B", more are given as the range "first to
    // last".
    if (kept.size() > 1) names += (kept.size() == 2 ? " and " : " to ") + kept.back();
    // The endings of every file kept, in the order of a set: a screen of a
    // series keeps its sound and numbers beside the picture and the text.
    std::vector<std::string> endings;
    for (const std::string& file : keeper.KeptFiles()) {
      // From the first dot to the end, so each file name needs a dot: without one substr throws
      // std::out_of_range.
      const std::string ending = file.substr(file.find('.'));
      if (std::find(endings.begin(), endings.end(), ending) == endings.end()) endings.push_back(ending);
    }
    std::string kinds;
    for (std::size_t i = 0; i < endings.size(); ++i) {
      kinds += (i == 0 ? "" : i + 1 == endings.size() ? " and " : ", ") + endings[i];
    }
    std::fprintf(stderr, "QX: screens kept in %s: %s (%s)\n", PrintableName(folder).c_str(), names.c_str(),
                 kinds.c_str());
  }
  if (keeper.Failures() > 0) {
    std::fprintf(stderr, "QX: %d screen(s) could not be kept: %s\n", keeper.Failures(),
                 PrintableName(keeper.LastFailure()).c_str());
  }
}

}  // namespace qx
