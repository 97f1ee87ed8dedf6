// qx-web: QX in a browser. Serves one page on which each tab gets a QXMAIN
// of its own, started beside this program in a fresh working folder.
//
//   qx-web [--listen ADDR:PORT] [--max-sessions N] [--idle-minutes N] [--setup FILE]
//          [--user NAME] [--token-file FILE] [--public-origin URL] [--metrics-listen ADDR:PORT]
//          [--ready-sandboxes N] [--no-sandbox]
//   qx-web --help | --version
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
#include <tuple>
#include <utility>

#include "web/server/access.h"
#include "web/server/file_budget.h"
#include "web/server/instance_folder.h"
#include "web/server/page.h"
#include "web/server/service_user.h"
#include "web/server/session_folder.h"
#include "web/server/session_sandbox.h"
#include "web/server/token_file.h"
#include "web/server/web_server.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: qx-web [--listen ADDR:PORT] [--max-sessions N] [--idle-minutes N] [--setup FILE]\n"
    "              [--user NAME] [--token-file FILE] [--public-origin URL] [--metrics-listen ADDR:PORT]\n"
    "              [--ready-sandboxes N] [--no-sandbox]\n"
    "  --listen ADDR:PORT  where to listen (default 127.0.0.1:8080; 0.0.0.0:8080 opens it to the network)\n"
    "  --max-sessions N    at most N browser tabs at once, each with its own QX (default 40)\n"
    "  --idle-minutes N    end a tab's QX after N minutes without a key (default 30)\n"
    "  --setup FILE        start every QX with this QXDAT (default: location 1, text 7 on 1,\n"
    "                      emphasized 14 on 4, the 640x350 sixteen-colour screen)\n"
    "  --user NAME         the unprivileged user to serve as; needed when started as root\n"
    "  --token-file FILE   the access token, read from FILE, or made and written to it (mode 0600)\n"
    "                      when it does not exist: instances sharing FILE share one address\n"
    "  --public-origin URL the address the page is served at through a proxy that changes the\n"
    "                      Host, as https://qx.school.example (may be given more than once)\n"
    "  --metrics-listen ADDR:PORT  serve Prometheus metrics at /metrics there:\n"
    "                      qx_web_sessions_open, qx_web_sessions_max, qx_web_sessions_started_total,\n"
    "                      qx_web_sessions_refused_total, qx_web_sessions_failed_total,\n"
    "                      qx_web_sent_bytes_total, qx_web_key_echo_seconds (histogram)\n"
    "  --ready-sandboxes N keep N sessions' sandboxes made ahead (at most --max-sessions less the\n"
    "                      tabs open), so that a class starting together does not wait for the\n"
    "                      kernel to make them one by one (default 0: each made for its tab)\n"
    "  --no-sandbox        run each QXMAIN without its bubblewrap sandbox: it then sees the files,\n"
    "                      the other sessions, the processes and the network the server sees\n"
    "  --version           show the version and end\n"
    "GET /healthz answers 200 while a session can be taken and 503 when full, without a token.\n";

struct Options {
  qx::web::ServerOptions server;
  std::string user;
  std::string tokenFile;
  bool sandbox = true;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options that cannot be served as given, told without the usage.
struct RefusedStart : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
  std::size_t used = 0;
  int value = 0;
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

// ADDR:PORT, an IPv6 address in brackets or not.
std::pair<std::string, unsigned short> ListenAddress(const std::string& option, const std::string& value) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos) throw UsageError(option + " needs ADDR:PORT, not \"" + value + "\"");
  std::string address = value.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  return {address, static_cast<unsigned short>(WholeNumber(option, value.substr(colon + 1), 0, 65535))};
}

Options ReadOptions(int argc, char** argv) {
  Options given;
  qx::web::ServerOptions& options = given.server;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h" || option == "--version") {
      std::cout << (option == "--version" ? "qx-web (QX - Circuit and Systems Design) " QX_VERSION "\n" : kUsage)
                << std::flush;
      if (!std::cout) {
        std::cerr << "qx-web: standard output could not be written: " << std::strerror(errno) << "\n";
        std::exit(1);
      }
      std::exit(0);
    }
    if (option == "--no-sandbox") {
      given.sandbox = false;
      continue;
    }
    if (i + 1 >= argc) throw UsageError("unknown option or missing value: " + option);
    const std::string value = argv[++i];
    if (option == "--listen") {
      std::tie(options.address, options.port) = ListenAddress(option, value);
    } else if (option == "--metrics-listen") {
      std::tie(options.metricsAddress, options.metricsPort) = ListenAddress(option, value);
    } else if (option == "--user") {
      given.user = value;
    } else if (option == "--token-file") {
      given.tokenFile = value;
    } else if (option == "--public-origin") {
      const auto origin = qx::web::PublicOrigin(value);
      if (!origin)
        throw UsageError("--public-origin needs an address as https://qx.school.example, not \"" + value + "\"");
      options.publicOrigins.push_back(*origin);
    } else if (option == "--max-sessions") {
      options.maxSessions = WholeNumber(option, value, 1, 10000);
    } else if (option == "--ready-sandboxes") {
      options.readySandboxes = WholeNumber(option, value, 0, 10000);
    } else if (option == "--idle-minutes") {
      options.idleTimeout = std::chrono::minutes(WholeNumber(option, value, 1, 24 * 60));
    } else if (option == "--setup") {
      options.folderTemplate.setup = qx::web::ReadSetupFile(value);
    } else {
      throw UsageError("unknown option: " + option);
    }
  }
  return given;
}

// The folder of this program itself: QXMAIN and the topic stand-in are
// looked for there and nowhere else.
fs::path OwnFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace

int main(int argc, char** argv) {
  Options given;
  try {
    given = ReadOptions(argc, argv);
    if (qx::web::RunningAsRoot() && given.user.empty()) {
      throw UsageError("started as root, qx-web needs --user NAME: the unprivileged user it serves as");
    }
    // The sessions and the descriptor limit must agree before anything is
    // served, or tabs would be refused for want of descriptors.
    if (const auto problem = qx::web::TakeFileBudget(given.server.maxSessions)) throw RefusedStart(*problem);
    if (!given.tokenFile.empty()) given.server.token = qx::web::ReadOrMakeTokenFile(given.tokenFile);
  } catch (const UsageError& error) {
    std::cerr << "qx-web: " << error.what() << "\n" << kUsage;
    return 2;
  } catch (const qx::web::TokenFileError& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    return 2;
  } catch (const RefusedStart& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // A file that cannot grow (a full disk, a file size limit) is a failed
  // write, not the end of the server.
  ::signal(SIGXFSZ, SIG_IGN);

  qx::web::ServerOptions& options = given.server;
  const fs::path own = OwnFolder();
  options.qxmain = own / "QXMAIN";
  options.folderTemplate.qxmain = options.qxmain;
  if (::access((own / "topic_standin").c_str(), X_OK) == 0) options.folderTemplate.topicStandIn = own / "topic_standin";
  std::vector<fs::path> programs = {options.qxmain};
  if (!options.folderTemplate.topicStandIn.empty()) programs.push_back(options.folderTemplate.topicStandIn);
  options.page = std::string(qx::web::QxWebPage());

  int status = 0;
  fs::path root;
  try {
    qx::web::WebServer server(std::move(options));
    // The ports are bound first (a port below 1024 needs root), then the
    // server becomes its user before anything else is made or started.
    server.Listen();
    if (!given.user.empty()) {
      try {
        qx::web::BecomeServiceUser(given.user);
      } catch (const qx::web::ServiceUserError& error) {
        std::cerr << "qx-web: " << error.what() << "\n";
        return 2;
      }
    }
    if (::access((own / "QXMAIN").c_str(), X_OK) != 0) {
      std::cerr << "qx-web: QXMAIN is not beside qx-web in " << own.string() << ", or may not be run by its user\n";
      return 1;
    }
    // The sandbox is tried once as the user that serves, before anything
    // is made: a server that cannot wall its sessions in does not serve,
    // unless told plainly.
    if (given.sandbox) {
      try {
        auto sandbox = std::make_shared<qx::web::SessionSandbox>(qx::web::SessionSandbox::For(programs));
        sandbox->Try();
        server.SetSandbox(std::move(sandbox));
      } catch (const qx::web::SandboxError& error) {
        std::cerr << "qx-web: " << error.what() << ".\n"
                  << "qx-web: it does not serve without it. To serve anyway, with every session seeing the files, the "
                     "other sessions, the processes and the network the server sees, start it with --no-sandbox "
                     "(qx-web(1), SANDBOX).\n";
        return 1;
      }
    }
    // The session folders live in one folder of this instance, removed
    // when it ends; what a killed instance left is removed now.
    const fs::path temporary = fs::temp_directory_path();
    qx::web::RemoveFoldersOfGoneInstances(temporary);
    root = qx::web::MakeInstanceFolder(temporary);
    server.SetSessionRoot(root);
    std::printf("QX is served at %s\n", server.Address().c_str());
    if (const std::string metrics = server.MetricsAddress(); !metrics.empty()) {
      std::printf("Metrics are served at %s\n", metrics.c_str());
    }
    std::fflush(stdout);
    server.Run();
  } catch (const std::exception& error) {
    std::cerr << "qx-web: " << error.what() << "\n";
    status = 1;
  }
  if (!root.empty()) qx::web::RemoveFolder(root);
  return status;
}
