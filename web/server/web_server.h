// The classroom server: one page, and behind each of its tabs one QXMAIN
// of its own. Every request must carry the access token; a WebSocket must
// also come from the server's own page (its Origin).
//
// Requests (HEAD is answered wherever GET is, with no body):
//   GET /?token=T                           the page, with a Content-Security-
//                                           Policy that lets it run its own
//                                           script only and talk to this server
//   GET /session?token=T  (WebSocket)       a new session: one QXMAIN
//   GET /kept/NAME?token=T&session=S        a screen kept with Ctrl-P
//   GET /healthz                            200 while a session can be taken,
//                                           503 when full (no token: for a
//                                           load balancer's health check)
// and on the metrics address, when there is one:
//   GET /metrics                            server_metrics.h, for Prometheus
//
// A session's QXMAIN is started once its socket is open, so that nothing
// it writes comes before the page can take it; when no session can be
// made, the socket is closed with a sentence for the page to show. The
// socket carries the terminal's bytes to the page as binary frames, and
// as text frames {"session":"S","keyBytes":N} once (N: the most bytes of
// key text one message may carry) and {"kept":[names]} whenever a screen
// is kept; the page sends the messages of client_message.h.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "web/server/qxmain_process.h"
#include "web/server/session_folder.h"
#include "web/server/session_sandbox.h"

namespace qx::web {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;
  int maxSessions = 40;
  std::chrono::seconds idleTimeout{30 * 60};
  // Time QXMAIN is given to end after its hang-up before it is killed.
  std::chrono::milliseconds hangUpGrace{2000};
  std::filesystem::path qxmain;       // the program every session runs
  std::filesystem::path sessionRoot;  // where the session folders are made
  FolderTemplate folderTemplate;
  SessionLimits limits;
  // The walls each QXMAIN runs in; null: none (--no-sandbox).
  std::shared_ptr<const SessionSandbox> sandbox;
  // Sandboxes made ahead, each with its folder, for the tabs to come (at
  // most maxSessions less the sessions open); 0: each made for its tab.
  int readySandboxes = 0;
  std::string page;   // the page's HTML
  std::string token;  // the access token; empty: a new one is made by Listen
  // Origins the page is served at besides this server's own address (a
  // proxy that changes the Host), as PublicOrigin writes them.
  std::vector<std::string> publicOrigins;
  // Where /metrics is served; empty: nowhere.
  std::string metricsAddress;
  unsigned short metricsPort = 0;
};

class WebServer {
 public:
  explicit WebServer(ServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the listening sockets and, unless one was given, makes the
  // access token.
  void Listen();
  // "http://ADDR:PORT/?token=..." with the port actually bound.
  std::string Address() const;
  // "http://ADDR:PORT/metrics", or empty without a metrics address.
  std::string MetricsAddress() const;
  // The folder in which the session folders are made, when it could not
  // be named before Listen (it is made after the server's user is taken on).
  void SetSessionRoot(const std::filesystem::path& root);
  // The sandbox of the sessions, when it could not be made before Listen
  // (it is tried as the server's user).
  void SetSandbox(std::shared_ptr<const SessionSandbox> sandbox);
  // Serves until SIGTERM or SIGINT, then ends every session (its QXMAIN
  // hung up and reaped, its folder removed) and returns.
  void Run();

  // The sessions, the listening socket and the signals, shared with the
  // connections and sessions that run inside the server.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qx::web
