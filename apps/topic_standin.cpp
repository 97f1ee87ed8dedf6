// Stands in for a topic program of the main menu that is not part of this
// installation: says so, waits for RETURN and starts QXMAIN again from the
// same folder, as the topic programs do when they end.
//
// In a terminal it reads keys as QX does: raw, through the same session and
// key decoder, so that Ctrl-C ends it at once with status 0 and the
// terminal restored, as everywhere else in QX (not by SIGINT), and a
// signal sent to it restores the terminal before it ends by that signal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/key_decoder.h"
#include "platform/terminal_input.h"
#include "platform/terminal_session.h"
#include "services/backend.h"

namespace {

enum class Answer { kReturn, kEnd };

// Keys until RETURN; Ctrl-C, or a terminal gone away, ends.
Answer WaitForReturn(qx::TerminalSession& session) {
  std::optional<Answer> answer;
  qx::KeyDecoder decoder([&answer](qx::DecodedInput input) {
    if (answer) return;
    if (input.kind == qx::DecodedInput::Kind::kInterrupt) answer = Answer::kEnd;
    if (input.kind == qx::DecodedInput::Kind::kKey && input.text == qx::keys::kEnter) answer = Answer::kReturn;
  });
  while (!answer) {
    if (!qx::ReadInput(session, decoder, qx::MsUntil(decoder.Deadline()))) return Answer::kEnd;
    // Back from a stop: raw again. A window change means nothing here.
    if (session.TakeResumed()) session.Hold();
    session.TakeWindowChanged();
  }
  return *answer;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "This topic";
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);

  std::optional<qx::TerminalSession> session;
  try {
    session.emplace();
  } catch (const std::runtime_error&) {
    // Not a terminal: a line is read as it comes.
  }
  // In raw mode a line end goes out as written: CR LF.
  const char* newline = session ? "\r\n" : "\n";
  // The terminal may still be in the state the main program left it in.
  std::cout << "\033[0m\033[2J\033[H" << name << " is a separate program of QX that is not installed here." << newline
            << "Only the Fourier Analysis topic is part of this installation." << newline << newline
            << "Hit <RETURN> to go back to the main menu." << std::flush;
  if (session) {
    if (WaitForReturn(*session) == Answer::kEnd) {
      // Ended as the user asked: the terminal as it was, the text kept.
      std::cout << newline << std::flush;
      session.reset();
      return 0;
    }
    session->Give();
  } else {
    std::string line;
    std::getline(std::cin, line);
  }
  std::cout << "\033[2J\033[H" << std::flush;

  // The started program keeps the folder QXMAIN ran in, also for a topic
  // in the folder B, so QXMAIN and QXDAT are found there.
  char program[] = "./QXMAIN";
  char* const arguments[] = {program, nullptr};
  ::execv(program, arguments);
  std::fprintf(stderr, "%s: cannot start ./QXMAIN: %s\n", name.c_str(), std::strerror(errno));
  return 1;
}
