// qx-web: QX in a browser. Serves one page on which each tab gets a QXMAIN
// of its own, started beside this program in a fresh working folder.
//
//   qx-web [--listen ADDR:PORT] [--max-sessions N] [--idle-minutes N] [--setup FILE]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "web/server/page.h"
#include "web/server/session_folder.h"
#include "web/server/web_server.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: qx-web [--listen ADDR:PORT] [--max-sessions N] [--idle-minutes N] [--setup FILE]\n"
    "  --listen ADDR:PORT  where to listen (default 127.0.0.1:8080; 0.0.0.0:8080 opens it to the network)\n"
    "  --max-sessions N    at most N browser tabs at once, each with its own QX (default 40)\n"
    "  --idle-minutes N    end a tab's QX after N minutes without a key (default 30)\n"
    "  --setup FILE        start every QX with this QXDAT (default: location 1, text 7 on 1,\n"
    "                      emphasized 14 on 4, the 640x350 sixteen-colour screen)\n";

// A mistake on the command line. main catches it ahead of std::exception, from which it derives,
// to print the usage text and end with status 2 instead of 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  // stoi stops at the first character that is no digit and says in used how far it got: "80x"
  // gives 80 with used 2, not 3, and is refused. A number too big for int throws, which leaves
  // used at 0, and is refused by the same test.
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < low || value > high) {
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + text + "\"");
  }
  return value;
}

// Options come as a name and a value, so i moves by two; a repeated one overwrites the earlier.
// Only --help stands alone, and it ends the process here. Mistakes are thrown as UsageError for
// main to report.
qx::web::ServerOptions ReadOptions(int argc, char** argv) {
  qx::web::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::cout << kUsage << std::flush;
      // The flush above makes a failed write show in the stream's state before the exit status is
      // chosen.
      if (!std::cout) {
        std::cerr << "qx-web: standard output could not be written: " << std::strerror(errno) << "\n";
        std::exit(1);
      }
      std::exit(0);
    }
    // Tested before the name is looked at, so an unknown option in last place gets the same words
    // as a missing value.
    if (i + 1 >= argc) throw UsageError("unknown option or missing value: " + option);
    const std::string value = argv[++i];
    if (option == "--listen") {
      // The last colon splits off the port, since an IPv6 address holds colons itself:
      // "[::1]:8080" gives "[::1]" and 8080, and the brackets are then taken off to leave "::1".
      const std::size_t colon = value.rfind(':');
      if (colon == std::string::npos) throw UsageError("--listen needs ADDR:PORT, not \"" + value + "\"");
      std::string address = value.substr(0, colon);
      if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
      }
      options.address = address;
      options.port = static_cast<unsigned short>(WholeNumber("--listen", value.substr(colon + 1), 0, 65535));
    } else if (option == "--max-sessions") {
      options.maxSessions = WholeNumber(option, value, 1, 10000);
    } else if (option == "--idle-minutes") {
      options.idleTimeout = std::chrono::minutes(WholeNumber(option, value, 1, 24 * 60));
    } else if (option == "--setup") {
      options.folderTemplate.setup = qx::web::ReadSetupFile(value);
    } else {
      throw UsageError("unknown option: " + option);
    }
  }
  return options;
}

// The folder of this program itself: QXMAIN and the topic stand-in are
// looked for there and nowhere else.
fs::path OwnFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace

int main(int argc, char** argv) {
  qx::web::ServerOptions options;
  try {
    options = ReadOptions(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "qx-web: " << error.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);

  const fs::path own = OwnFolder();
  options.qxmain = own / "QXMAIN";
  options.folderTemplate.qxmain = options.qxmain;
  // Checked before the session folder is made, so this way out leaves nothing to remove.
  if (::access(options.qxmain.c_str(), X_OK) != 0) {
    std::cerr << "qx-web: QXMAIN is not beside qx-web in " << own.string() << "\n";
    return 1;
  }
  // Optional: when it is absent the field keeps its default and no error is given.
  if (::access((own / "topic_standin").c_str(), X_OK) == 0) options.folderTemplate.topicStandIn = own / "topic_standin";
  options.page = std::string(qx::web::QxWebPage());

  // The session folders live in one folder of this server's own, removed
  // when it ends.
  std::string root = (fs::temp_directory_path() / "qx-web-XXXXXX").string();
  // mkdtemp writes the chosen name over the XXXXXX in place, so from here on root names the real
  // folder.
  if (::mkdtemp(root.data()) == nullptr) {
    std::perror("qx-web: a folder for the sessions");
    return 1;
  }
  options.sessionRoot = root;

  int status = 0;
  try {
    // options is moved from and not used again; root stays a separate string for the removal. The
    // server lives inside the try block, so its destructor has run before the folder is removed.
    qx::web::WebServer server(std::move(options));
    server.Listen();
    std::printf("QX is served at %s\n", server.Address().c_str());
    // A piped stdout is buffered, so without the flush the address could stay unseen while Run
    // goes on.
    std::fflush(stdout);
    server.Run();
  } catch (const std::exception& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    status = 1;
  }
  // Reached after a normal end and after a caught exception alike.
  qx::web::RemoveFolder(root);
  return status;
}
