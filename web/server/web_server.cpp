#include "web/server/web_server.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
// clang-format off
#include <utility>  // before asio, which in Boost 1.74 uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
// clang-format on
#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <variant>

#include "web/server/access.h"
#include "web/server/client_message.h"
#include "web/server/file_budget.h"
#include "web/server/kept_files.h"
#include "web/server/server_metrics.h"

namespace qx::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The page's texts when the server refuses it or a session ends.
constexpr char kRefusedPage[] =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>QX</title></head><body>"
    "<h1>QX cannot be opened here</h1><p>This address needs the access token that the teacher hands out "
    "(the whole address printed when the QX server started).</p></body></html>";
constexpr char kFullPage[] =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>QX is full</title></head><body>"
    "<h1>QX is full</h1><p>Every place of this QX classroom is taken. Please try again in a few minutes."
    "</p></body></html>";
constexpr char kNotFoundPage[] = "Not found.";
constexpr char kQxEnded[] = "QX has ended. Reload the page to start QX again.";
constexpr char kIdleEnded[] = "This QX session was idle too long and has ended. Reload the page to start QX again.";
constexpr char kServerStopped[] = "The QX server has stopped.";
// A close reason is at most 123 bytes.
constexpr char kNoRoom[] =
    "QX could not be started: the server has no room for another session just now. Please tell your teacher.";
static_assert(sizeof kNoRoom - 1 <= 123);
// Told to the page once its session has kept as much as it may.
constexpr char kKeptFull[] =
    "This tab has kept 16 MiB of screens, as much as one tab may: Ctrl-P keeps no more here. "
    "Download the screens you need; a reloaded page starts afresh.";
static_assert(kMaxKeptBytesPerSession == 16 * 1024 * 1024, "the sentence names the bound");

// A request line and its headers; a page asks for nothing larger.
constexpr std::uint32_t kMaxRequestHeaderBytes = 8192;
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// After a failed accept (out of descriptors, say) the next waits this
// long, so that a failure that lasts does not spin the processor.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(50);
// Terminal output waiting for a slow page; beyond it QXMAIN's output is no
// longer read until the page has caught up.
constexpr std::size_t kMaxQueuedOutputBytes = 1024 * 1024;
// A flood of cell sizes is applied at most this often: each one makes
// QXMAIN draw its whole picture again.
constexpr auto kCellSizeInterval = std::chrono::milliseconds(250);
// Typed keys that QXMAIN has not read yet, at most.
constexpr std::size_t kMaxPendingKeyBytes = 4096;

using Request = http::request<http::empty_body>;

}  // namespace

class Session;
class HttpConnection;

struct WebServer::State {
  explicit State(ServerOptions given) : options(std::move(given)) {}

  ServerOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::acceptor metricsAcceptor{io};
  asio::steady_timer acceptBackoff{io};
  asio::steady_timer metricsAcceptBackoff{io};
  asio::signal_set stopSignals{io, SIGTERM, SIGINT};
  asio::signal_set childSignals{io, SIGCHLD};
  asio::posix::stream_descriptor inotify{io};
  std::array<char, 4096> inotifyBuffer{};
  std::map<std::string, std::shared_ptr<Session>> sessions;  // by session id
  unsigned long foldersMade = 0;
  ServerMetrics metrics;
  // The connections waiting for a request, oldest first. Each holds a
  // descriptor that anyone may take without a token, so there are at most
  // maxWaiting of them: a new one sheds the oldest, which is how the
  // server keeps descriptors for a page and its session when a flood of
  // half-open requests comes (all from one proxy or one school's address,
  // perhaps, so a bound per address would not do).
  std::list<std::weak_ptr<HttpConnection>> waiting;
  std::size_t maxWaiting = 64;
  bool stopping = false;
  // Sandboxes made ahead, oldest first: each a held QXMAIN of the picture
  // screen in a folder of its own, taken by the next tab that asks for
  // pictures. The kernel makes the namespaces and mounts of all
  // sandboxes one at a time, so a class whose tabs start together would
  // otherwise wait for all of them in turn.
  struct ReadySandbox {
    std::filesystem::path folder;
    QxMainProcess process;
  };
  std::deque<ReadySandbox> ready;
  bool filling = false;

  // No session can be taken: the limit is reached, the server stops, or
  // too few descriptors are left for one (the asking connection's own
  // stands for the new session's socket).
  bool Full() const {
    if (static_cast<int>(sessions.size()) >= options.maxSessions || stopping) return true;
    const long open = OpenFiles();
    return open >= 0 && FileLimit() - open < kFilesPerSession - 1;
  }
  void Accept(tcp::acceptor& from, asio::steady_timer& backoff, bool metricsOnly);
  void ShedOldestWaiting();
  void ReapChildren();
  void ReadFolderEvents();
  void Stop();
  void Forget(std::string id);
  std::filesystem::path NewFolder() {
    return MakeSessionFolder(options.sessionRoot, "session-" + std::to_string(++foldersMade), options.folderTemplate);
  }
  std::optional<ReadySandbox> TakeReady(SessionScreen screen);
  void FillReady();
  bool ReadyEnded(pid_t pid);
  void EndReady();
  static void EndReadySandbox(ReadySandbox& held, bool reaped);
};

// One tab: its socket, its QXMAIN in a pseudo-terminal and its folder. It
// lives in the server's table from its handshake until its QXMAIN has been
// reaped and its folder removed, or until it ends when no QXMAIN was
// started. QXMAIN is started only once the socket is open, and its
// terminal read only then: nothing it writes comes before the page can
// take it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(WebServer::State& server, tcp::socket socket, std::string id, SessionScreen screen)
      : server_(server),
        ws_(std::move(socket)),
        terminal_(server.io),
        sandboxInfo_(server.io),
        sandboxEnd_(server.io),
        idleTimer_(server.io),
        graceTimer_(server.io),
        sizeTimer_(server.io),
        id_(std::move(id)),
        screen_(screen) {}

  const std::string& Id() const { return id_; }
  pid_t Pid() const { return childEnded_ ? -1 : process_.pid; }
  int Watch() const { return watch_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // Answers the WebSocket handshake; once the socket is open, makes the
  // folder and starts QXMAIN.
  void Open(const Request& request) {
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxClientMessageBytes);
    ws_.auto_fragment(false);
    beast::error_code ignored;
    ws_.next_layer().socket().set_option(tcp::no_delay(true), ignored);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->End("");
      self->open_ = true;
      if (self->ending_) return self->Close();
      self->Begin();
    });
  }

  // Ends the session: QXMAIN is hung up (and killed after the grace
  // period), the page told REASON when it is still there.
  void End(const std::string& reason) {
    if (ending_) return;
    ending_ = true;
    closeReason_ = reason;
    idleTimer_.cancel();
    sizeTimer_.cancel();
    if (process_.pid > 0) {
      HangUp();  // the session leaves the table when its QXMAIN is reaped
    } else {
      // No QXMAIN was started: nothing is left to wait for. (Posted, as
      // End is called while the table is walked.)
      if (!open_) beast::get_lowest_layer(ws_).cancel();
      asio::post(server_.io, [self = shared_from_this()] { self->server_.Forget(self->id_); });
    }
    if (open_ && !writing_) Close();
  }

  // QXMAIN (or the bwrap that started it) has been reaped.
  void ChildEnded() {
    const auto self = shared_from_this();
    childEnded_ = true;
    // bwrap ended before it let the sandbox's first process go on (a tab
    // closed while its sandbox was being made) leaves that process waiting
    // for ever in bwrap's own setup, where no death signal of its parent
    // is set yet: whatever is left of the session's process group goes
    // with bwrap. (Its members keep the group's number in use, so it can
    // name nothing else.)
    ::kill(-process_.pid, SIGKILL);
    graceTimer_.cancel();
    DrainTerminal();
    End(kQxEnded);
    beast::error_code ignored;
    terminal_.close(ignored);
    if (watch_ >= 0) ::inotify_rm_watch(server_.inotify.native_handle(), watch_);
    watch_ = -1;
    Finish();
  }

  // NAME was written or moved into the folder: a screen kept for the
  // first time is told to the page (the page keeps the list), and once the
  // session has kept as much as it may, its folder is closed to new files,
  // so that QXMAIN's next Ctrl-P fails with its two bells, and the page is
  // told why.
  void FileKept(const std::string& name) {
    const bool isNew = kept_.Note(folder_, name);
    if (isNew && open_ && !ending_) Queue(true, "{\"kept\":[\"" + name + "\"]}");
    if (keptFull_ || kept_.Bytes() < kMaxKeptBytesPerSession) return;
    keptFull_ = true;
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::replace, ignored);
    if (open_ && !ending_) Queue(true, std::string("{\"keptFull\":\"") + kKeptFull + "\"}");
  }

 private:
  void Begin() {
    const auto& options = server_.options;
    try {
      if (auto ready = server_.TakeReady(screen_)) {
        folder_ = std::move(ready->folder);
        process_ = ready->process;
        ReleaseQxMain(process_);
      } else {
        folder_ = server_.NewFolder();
        process_ = StartQxMain(options.qxmain, folder_, options.limits, screen_, options.sandbox.get());
      }
      server_.FillReady();
    } catch (const std::exception&) {
      // A full disk, no descriptors or processes left: the page says so.
      if (!folder_.empty()) RemoveFolder(folder_);
      folder_.clear();
      ++server_.metrics.sessionsFailed;
      return End(kNoRoom);
    }
    ++server_.metrics.sessionsStarted;
    terminal_.assign(process_.terminalFd);
    if (process_.sandboxInfoFd >= 0) {
      sandboxInfo_.assign(process_.sandboxInfoFd);
      ReadSandboxInfo();
    } else {
      sandboxGone_ = true;
    }
    watch_ = ::inotify_add_watch(server_.inotify.native_handle(), folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    lastInput_ = Clock::now();
    ArmIdleTimer();
    Queue(true, "{\"session\":\"" + id_ + "\",\"keyBytes\":" + std::to_string(kMaxKeyTextBytes) + "}");
    for (const std::string& name : ListKeptFiles(folder_)) FileKept(name);
    ReadTerminal();
    ReadSocket();
  }

  // bwrap tells the number of the sandbox's first process outside, then
  // closes the pipe. That process ends only once every other process in
  // the sandbox has ended, so the session is over when it has.
  void ReadSandboxInfo() {
    sandboxInfo_.async_read_some(
        asio::buffer(infoBuffer_), [self = shared_from_this()](beast::error_code error, std::size_t got) {
          if (!error) {
            self->info_.append(self->infoBuffer_.data(), got);
            if (self->info_.size() < 4096) return self->ReadSandboxInfo();
          }
          beast::error_code ignored;
          self->sandboxInfo_.close(ignored);
          self->WatchSandboxEnd();
        });
  }

  void WatchSandboxEnd() {
    const std::size_t at = info_.find("\"child-pid\":");
    const long pid = at == std::string::npos ? 0 : std::strtol(info_.c_str() + at + 12, nullptr, 10);
    const int pidfd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)) : -1;
    if (pidfd < 0) {
      // No sandbox was made, or its first process is gone already.
      sandboxGone_ = true;
      return Finish();
    }
    sandboxEnd_.assign(pidfd);
    sandboxPid_ = static_cast<pid_t>(pid);
    sandboxEnd_.async_wait(asio::posix::stream_descriptor::wait_read,
                           [self = shared_from_this()](beast::error_code) {
                             // Left by bwrap, it is the server's to reap (a subreaper).
                             ::waitpid(self->sandboxPid_, nullptr, WNOHANG);
                             beast::error_code ignored;
                             self->sandboxEnd_.close(ignored);
                             self->sandboxGone_ = true;
                             self->Finish();
                           });
  }

  // Once QXMAIN is reaped and nothing of its sandbox runs any more: its
  // folder goes, and the session with it.
  void Finish() {
    if (!childEnded_ || !sandboxGone_ || finished_) return;
    finished_ = true;
    RemoveFolder(folder_);
    server_.Forget(id_);
  }

  void HangUp() {
    if (childEnded_ || process_.pid <= 0) return;
    ::kill(-process_.pid, SIGHUP);
    ::kill(process_.pid, SIGHUP);
    graceTimer_.expires_after(server_.options.hangUpGrace);
    graceTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || self->childEnded_) return;
      ::kill(-self->process_.pid, SIGKILL);
      ::kill(self->process_.pid, SIGKILL);
    });
  }

  void ReadTerminal() {
    terminal_.async_read_some(asio::buffer(readBuffer_),
                              [self = shared_from_this()](beast::error_code error, std::size_t got) {
                                if (error) {
                                  // EIO: every process on the terminal's other side has gone.
                                  if (error != asio::error::operation_aborted) self->End(kQxEnded);
                                  return;
                                }
                                self->QueueTerminal(std::string(self->readBuffer_.data(), got));
                                if (self->queuedBytes_ < kMaxQueuedOutputBytes) {
                                  self->ReadTerminal();
                                } else {
                                  self->terminalPaused_ = true;
                                }
                              });
  }

  // What QXMAIN wrote before it ended and was not read yet.
  void DrainTerminal() {
    if (!terminal_.is_open()) return;
    for (;;) {
      const ssize_t got = ::read(terminal_.native_handle(), readBuffer_.data(), readBuffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      QueueTerminal(std::string(readBuffer_.data(), static_cast<std::size_t>(got)));
    }
  }

  // Terminal bytes: the first read after a key carry the key's time, for
  // the key echo latency.
  void QueueTerminal(std::string bytes) {
    const auto keyReadAt = keyReadAt_;
    keyReadAt_.reset();
    Queue(false, std::move(bytes), keyReadAt);
  }

  void Queue(bool text, std::string bytes, std::optional<Clock::time_point> keyReadAt = std::nullopt) {
    if (!open_ || closing_) return;
    queuedBytes_ += bytes.size();
    outbox_.push_back({text, std::move(bytes), keyReadAt});
    if (!writing_) Write();
  }

  void Write() {
    writing_ = true;
    ws_.text(outbox_.front().text);
    ws_.async_write(asio::buffer(outbox_.front().bytes),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      const Outgoing& sent = self->outbox_.front();
                      self->queuedBytes_ -= sent.bytes.size();
                      if (!error && !sent.text) {
                        self->server_.metrics.sentBytes += sent.bytes.size();
                        if (sent.keyReadAt) self->server_.metrics.CountKeyEcho(Clock::now() - *sent.keyReadAt);
                      }
                      self->outbox_.pop_front();
                      if (error) {
                        self->open_ = false;
                        self->outbox_.clear();
                        self->queuedBytes_ = 0;
                        return self->End("");
                      }
                      if (self->terminalPaused_ && self->queuedBytes_ < kMaxQueuedOutputBytes / 2) {
                        self->terminalPaused_ = false;
                        self->ReadTerminal();
                      }
                      if (!self->outbox_.empty()) return self->Write();
                      if (self->ending_) self->Close();
                    });
  }

  void Close() {
    if (!open_ || closing_) return;
    closing_ = true;
    websocket::close_reason reason(websocket::close_code::normal);
    reason.reason = closeReason_;
    ws_.async_close(reason, [self = shared_from_this()](beast::error_code) { self->open_ = false; });
  }

  // A message is read a piece at a time into a buffer of fixed size and
  // gathered here (read_message_max bounds it). Beast's whole-message read
  // asks its stream for a size hint before each piece, and when the
  // server's own close has meanwhile read away the rest of a fragmented
  // message (the close waits for the page's close frame and discards what
  // comes before it), that hint is asked of a message that no longer
  // exists: an assertion in a checked build, a read of nothing unchecked.
  void ReadSocket() {
    ws_.async_read_some(asio::buffer(socketBuffer_), [self = shared_from_this()](beast::error_code error,
                                                                                 std::size_t got) {
      if (error) {
        // The tab was closed, the connection lost, or the frame too large.
        self->open_ = false;
        return self->End("");
      }
      self->message_.append(self->socketBuffer_.data(), got);
      if (!self->ws_.is_message_done()) return self->ReadSocket();
      const std::string frame = std::move(self->message_);
      self->message_.clear();
      // The page's messages are text; a binary message is none of them.
      const auto message = self->ws_.got_text() ? ParseClientMessage(frame) : std::nullopt;
      if (message && !self->ending_) {
        if (const auto* keys = std::get_if<KeyText>(&*message)) {
          // The echo is timed from a typed key, not from the page's
          // answers to QX's questions.
          if (!self->keyReadAt_ && !IsTerminalAnswer(keys->text)) self->keyReadAt_ = Clock::now();
          self->TypeKeys(keys->text);
        } else {
          self->TakeCellSize(std::get<CellSize>(*message));
        }
      }
      self->ReadSocket();
    });
  }

  void TypeKeys(const std::string& text) {
    lastInput_ = Clock::now();
    // Keys QXMAIN has not taken yet wait here; beyond a keyboard buffer's
    // worth they are dropped, as a full PC keyboard buffer drops them.
    if (pendingKeys_.size() + text.size() > kMaxPendingKeyBytes) return;
    pendingKeys_ += text;
    WriteKeys();
  }

  void WriteKeys() {
    while (!pendingKeys_.empty()) {
      const ssize_t n = ::write(terminal_.native_handle(), pendingKeys_.data(), pendingKeys_.size());
      if (n > 0) {
        pendingKeys_.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      // A write into the terminal is cut short by any signal the server
      // takes (another session's QXMAIN ending); it is simply made again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (waitingToType_) return;
        waitingToType_ = true;
        terminal_.async_wait(asio::posix::stream_descriptor::wait_write,
                             [self = shared_from_this()](beast::error_code error) {
                               self->waitingToType_ = false;
                               if (!error) self->WriteKeys();
                             });
        return;
      }
      pendingKeys_.clear();  // the terminal has gone with its QXMAIN
      return;
    }
  }

  void TakeCellSize(const CellSize& size) {
    pendingSize_ = size;
    if (sizeTimerRunning_) return;
    ApplyCellSize();
  }

  void ApplyCellSize() {
    if (!pendingSize_ || pendingSize_ == appliedSize_) {
      sizeTimerRunning_ = false;
      return;
    }
    appliedSize_ = pendingSize_;
    SetCellSize(terminal_.native_handle(), appliedSize_->widthPx, appliedSize_->heightPx);
    sizeTimerRunning_ = true;
    sizeTimer_.expires_after(kCellSizeInterval);
    sizeTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      self->sizeTimerRunning_ = false;
      if (!error && !self->ending_) self->ApplyCellSize();
    });
  }

  void ArmIdleTimer() {
    idleTimer_.expires_at(lastInput_ + server_.options.idleTimeout);
    idleTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || self->ending_) return;
      if (Clock::now() - self->lastInput_ >= self->server_.options.idleTimeout) return self->End(kIdleEnded);
      self->ArmIdleTimer();
    });
  }

  struct Outgoing {
    bool text = false;
    std::string bytes;
    std::optional<Clock::time_point> keyReadAt;  // the key these bytes are the first answer to
  };

  WebServer::State& server_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::posix::stream_descriptor terminal_;
  asio::posix::stream_descriptor sandboxInfo_;  // bwrap's --info-fd
  asio::posix::stream_descriptor sandboxEnd_;   // a pidfd of the sandbox's first process
  asio::steady_timer idleTimer_;
  asio::steady_timer graceTimer_;
  asio::steady_timer sizeTimer_;
  std::string id_;
  SessionScreen screen_;
  std::filesystem::path folder_;
  QxMainProcess process_;
  int watch_ = -1;
  KeptFileTally kept_;
  bool keptFull_ = false;
  std::array<char, 16384> readBuffer_{};
  std::array<char, 256> socketBuffer_{};
  std::string message_;  // the pieces of a message read so far
  std::deque<Outgoing> outbox_;
  std::size_t queuedBytes_ = 0;
  std::string pendingKeys_;
  std::optional<CellSize> pendingSize_;
  std::optional<CellSize> appliedSize_;
  Clock::time_point lastInput_;
  std::optional<Clock::time_point> keyReadAt_;  // a key read and not answered yet
  std::string closeReason_;
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool ending_ = false;
  bool childEnded_ = false;
  bool sandboxGone_ = false;
  pid_t sandboxPid_ = -1;
  bool finished_ = false;
  std::array<char, 256> infoBuffer_{};
  std::string info_;
  bool terminalPaused_ = false;
  bool sizeTimerRunning_ = false;
  bool waitingToType_ = false;
};

// One HTTP connection: the page, a kept screen, the health check, the
// metrics, or the start of a session.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(WebServer::State& server, tcp::socket socket, bool metricsOnly)
      : server_(server), stream_(std::move(socket)), metricsOnly_(metricsOnly) {}

  void Read() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeaderBytes);
    parser_->body_limit(0);
    stream_.expires_after(kRequestTimeout);
    listed_ = server_.waiting.insert(server_.waiting.end(), weak_from_this());
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->Unlist();
      if (error) return self->Shut();
      self->Handle(self->parser_->release());
    });
  }

  // Closes the connection; its read ends with an error.
  void Shed() {
    Unlist();
    Shut();
  }

 private:
  void Unlist() {
    if (!listed_) return;
    server_.waiting.erase(*listed_);
    listed_.reset();
  }

  void Handle(Request request) {
    const std::string_view target = request.target();
    const std::string_view path = TargetPath(target);
    // HEAD is answered wherever GET is, with the same headers and no body.
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return Respond(request, http::status::method_not_allowed, "text/plain", "Only GET and HEAD are served.");
    }
    if (metricsOnly_) {
      if (path != "/metrics") return Respond(request, http::status::not_found, "text/plain", kNotFoundPage);
      return Respond(
          request, http::status::ok, "text/plain; version=0.0.4; charset=utf-8",
          MetricsText(server_.metrics, static_cast<int>(server_.sessions.size()), server_.options.maxSessions));
    }
    // Whether no session can be taken is asked only where it is answered:
    // it lists the server's open descriptors.
    if (path == "/healthz") {
      return server_.Full() ? Respond(request, http::status::service_unavailable, "text/plain", "full\n")
                  : Respond(request, http::status::ok, "text/plain", "ok\n");
    }
    const std::string_view origin = request[http::field::origin];
    const std::string_view host = request[http::field::host];
    const auto given = QueryValue(target, "token");
    const bool tokenGood = given && SameSecret(*given, server_.options.token);
    const bool upgrade = websocket::is_upgrade(request);
    // A page's own requests carry its origin, or none for a typed address;
    // a WebSocket must come from the page.
    const bool originGood = origin.empty() ? !upgrade : OriginIsOwn(origin, host, server_.options.publicOrigins);

    if (!tokenGood || !originGood) {
      return Respond(request, http::status::forbidden, "text/html; charset=utf-8", kRefusedPage);
    }
    if (upgrade) {
      if (path != "/session") return Respond(request, http::status::not_found, "text/plain", kNotFoundPage);
      // The page says how the screen is to be shown, by one of a fixed set
      // of names; anything else is refused before a QXMAIN is started.
      const std::optional<SessionScreen> screen = SessionScreenNamed(QueryValue(target, "screen"));
      if (!screen) return Respond(request, http::status::bad_request, "text/plain", "unknown screen\n");
      if (server_.Full()) {
        ++server_.metrics.sessionsRefused;
        return Respond(request, http::status::service_unavailable, "text/html; charset=utf-8", kFullPage);
      }
      auto session = std::make_shared<Session>(server_, stream_.release_socket(), NewSecret(), *screen);
      server_.sessions.emplace(session->Id(), session);
      session->Open(request);
      return;
    }
    if (path == "/") {
      if (server_.Full()) {
        return Respond(request, http::status::service_unavailable, "text/html; charset=utf-8", kFullPage);
      }
      // The page runs its own script only (its one script element, made
      // known by a nonce of this answer, and the WebAssembly of its sixel
      // decoder), and talks to this server only.
      const std::string nonce = NewSecret();
      std::string page = server_.options.page;
      if (const std::size_t script = page.find("<script>"); script != std::string::npos) {
        page.replace(script, 8, "<script nonce=\"" + nonce + "\">");
      }
      return Respond(request, http::status::ok, "text/html; charset=utf-8", std::move(page), "",
                     "default-src 'none'; script-src 'nonce-" + nonce +
                         "' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; connect-src 'self'; media-src 'self'; "
                         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    }
    constexpr std::string_view kKept = "/kept/";
    if (path.starts_with(kKept)) {
      const std::string_view name = path.substr(kKept.size());
      const auto id = QueryValue(target, "session");
      const auto found = id ? server_.sessions.find(std::string(*id)) : server_.sessions.end();
      if (found != server_.sessions.end() && IsServedFileName(name) && !found->second->Folder().empty()) {
        if (auto bytes = ReadKeptFile(found->second->Folder(), name)) {
          const std::string_view download = name == kSessionKeysName ? kSessionKeysDownload : name;
          return Respond(request, http::status::ok, KeptFileType(name), std::move(*bytes), std::string(download));
        }
      }
    }
    Respond(request, http::status::not_found, "text/plain", kNotFoundPage);
  }

  void Respond(const Request& request, http::status status, std::string_view type, std::string body,
               const std::string& attachment = "", const std::string& contentPolicy = "") {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    response->set("Referrer-Policy", "no-referrer");
    if (!contentPolicy.empty()) response->set("Content-Security-Policy", contentPolicy);
    if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET, HEAD");
    if (!attachment.empty())
      response->set(http::field::content_disposition, "attachment; filename=\"" + attachment + "\"");
    response->keep_alive(request.keep_alive() && status == http::status::ok);
    response->body() = std::move(body);
    response->prepare_payload();
    // The answer to HEAD tells the length of what GET would bring, and
    // brings nothing.
    if (request.method() == http::verb::head) response->body().clear();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
      if (error || !response->keep_alive()) return self->Shut();
      self->Read();
    });
  }

  void Shut() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  WebServer::State& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<std::list<std::weak_ptr<HttpConnection>>::iterator> listed_;
  bool metricsOnly_ = false;
};

void WebServer::State::Accept(tcp::acceptor& from, asio::steady_timer& backoff, bool metricsOnly) {
  from.async_accept([this, &from, &backoff, metricsOnly](beast::error_code error, tcp::socket socket) {
    if (!from.is_open()) return;
    if (error) {
      // Out of descriptors, most likely: the oldest waiting connection
      // makes room, and the next try waits a little rather than failing
      // again at once, over and over.
      if (error == asio::error::no_descriptors || error.value() == ENFILE) ShedOldestWaiting();
      backoff.expires_after(kAcceptBackoff);
      backoff.async_wait([this, &from, &backoff, metricsOnly](beast::error_code waited) {
        if (!waited) Accept(from, backoff, metricsOnly);
      });
      return;
    }
    if (waiting.size() >= maxWaiting) ShedOldestWaiting();
    std::make_shared<HttpConnection>(*this, std::move(socket), metricsOnly)->Read();
    Accept(from, backoff, metricsOnly);
  });
}

void WebServer::State::ShedOldestWaiting() {
  while (!waiting.empty()) {
    const auto oldest = waiting.front().lock();
    if (!oldest) {
      waiting.pop_front();
      continue;
    }
    oldest->Shed();
    return;
  }
}

void WebServer::State::ReapChildren() {
  childSignals.async_wait([this](beast::error_code error, int) {
    if (error) return;
    int status = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (ReadyEnded(pid)) continue;
      for (auto& [id, session] : sessions) {
        if (session->Pid() == pid) {
          session->ChildEnded();
          break;
        }
      }
    }
    ReapChildren();
  });
}

void WebServer::State::ReadFolderEvents() {
  inotify.async_read_some(asio::buffer(inotifyBuffer), [this](beast::error_code error, std::size_t got) {
    if (error) return;
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= got) {
      inotify_event event{};
      std::memcpy(&event, inotifyBuffer.data() + at, sizeof event);
      const std::string name = event.len > 0
                                   ? std::string(inotifyBuffer.data() + at + sizeof event,
                                                 ::strnlen(inotifyBuffer.data() + at + sizeof event, event.len))
                                   : "";
      at += sizeof event + event.len;
      if (!IsKeptFileName(name)) continue;
      for (auto& [id, session] : sessions) {
        if (session->Watch() == event.wd) session->FileKept(name);
      }
    }
    ReadFolderEvents();
  });
}

void WebServer::State::Stop() {
  if (stopping) return;
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  metricsAcceptor.close(ignored);
  acceptBackoff.cancel();
  metricsAcceptBackoff.cancel();
  EndReady();
  // End takes nothing out of the table; the reaping does.
  for (auto& [id, session] : sessions) session->End(kServerStopped);
  if (sessions.empty()) io.stop();
}

std::optional<WebServer::State::ReadySandbox> WebServer::State::TakeReady(SessionScreen screen) {
  // A held QXMAIN's environment was set when it was made: the words
  // screen is always started for its tab.
  if (screen != SessionScreen::kPictures || ready.empty()) return std::nullopt;
  ReadySandbox taken = std::move(ready.front());
  ready.pop_front();
  return taken;
}

void WebServer::State::FillReady() {
  // One at a time, between the server's other work: the sessions open
  // and the ones made ahead are at most maxSessions together.
  if (filling || stopping || options.sandbox == nullptr) return;
  if (static_cast<int>(ready.size()) >= options.readySandboxes ||
      static_cast<int>(sessions.size() + ready.size()) >= options.maxSessions) {
    return;
  }
  filling = true;
  asio::post(io, [this] {
    filling = false;
    if (stopping || static_cast<int>(ready.size()) >= options.readySandboxes ||
        static_cast<int>(sessions.size() + ready.size()) >= options.maxSessions) {
      return;
    }
    ReadySandbox made;
    try {
      made.folder = NewFolder();
      made.process =
          StartQxMain(options.qxmain, made.folder, options.limits, SessionScreen::kPictures, options.sandbox.get(), true);
    } catch (const std::exception&) {
      // No room just now (a full disk, no descriptors): the tabs start
      // their own sandboxes until a session ends and asks again.
      if (!made.folder.empty()) RemoveFolder(made.folder);
      return;
    }
    ready.push_back(std::move(made));
    FillReady();
  });
}

// Everything of a held sandbox goes: its processes (bwrap and the
// sandbox's first process, one process group), its descriptors, its
// folder. Killed before its release descriptor is closed, which would
// let it start QXMAIN.
void WebServer::State::EndReadySandbox(ReadySandbox& held, bool reaped) {
  ::kill(-held.process.pid, SIGKILL);
  ::kill(held.process.pid, SIGKILL);
  if (!reaped) {
    while (::waitpid(held.process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The sandbox's first process, this server's child (a subreaper) once
  // bwrap has gone.
  while (::waitpid(-held.process.pid, nullptr, 0) > 0 || errno == EINTR) {
  }
  for (int fd : {held.process.terminalFd, held.process.sandboxInfoFd, held.process.releaseFd}) {
    if (fd >= 0) ::close(fd);
  }
  RemoveFolder(held.folder);
}

bool WebServer::State::ReadyEnded(pid_t pid) {
  const auto found =
      std::find_if(ready.begin(), ready.end(), [pid](const ReadySandbox& held) { return held.process.pid == pid; });
  if (found == ready.end()) return false;
  EndReadySandbox(*found, true);
  ready.erase(found);
  FillReady();
  return true;
}

void WebServer::State::EndReady() {
  for (ReadySandbox& held : ready) EndReadySandbox(held, false);
  ready.clear();
}

void WebServer::State::Forget(std::string id) {
  sessions.erase(id);
  if (stopping && sessions.empty()) io.stop();
  FillReady();
}

WebServer::WebServer(ServerOptions options) : state_(std::make_shared<State>(std::move(options))) {}

WebServer::~WebServer() = default;

namespace {

void Bind(tcp::acceptor& acceptor, const std::string& address, unsigned short port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
}

std::string HttpAddress(const tcp::endpoint& bound) {
  const std::string host =
      bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  return "http://" + host + ":" + std::to_string(bound.port());
}

}  // namespace

void WebServer::Listen() {
  State& state = *state_;
  Bind(state.acceptor, state.options.address, state.options.port);
  if (!state.options.metricsAddress.empty()) {
    Bind(state.metricsAcceptor, state.options.metricsAddress, state.options.metricsPort);
  }
  if (state.options.token.empty()) state.options.token = NewSecret();
  // The descriptors the sessions and the server do not need are for
  // connections that have not sent their request.
  const long spare = FileLimit() - kServerFiles - kFilesPerSession * state.options.maxSessions;
  state.maxWaiting = static_cast<std::size_t>(std::clamp(spare, kMinWaitingConnections, kMaxWaitingConnections));
}

void WebServer::SetSessionRoot(const std::filesystem::path& root) { state_->options.sessionRoot = root; }

void WebServer::SetSandbox(std::shared_ptr<const SessionSandbox> sandbox) { state_->options.sandbox = std::move(sandbox); }

std::string WebServer::MetricsAddress() const {
  if (!state_->metricsAcceptor.is_open()) return "";
  return HttpAddress(state_->metricsAcceptor.local_endpoint()) + "/metrics";
}

std::string WebServer::Address() const {
  return HttpAddress(state_->acceptor.local_endpoint()) + "/?token=" + state_->options.token;
}

void WebServer::Run() {
  State& state = *state_;
  // A sandbox's first process outlives the bwrap that started it by a
  // moment when the tab goes: it is then this server's child, reaped
  // here, not a zombie left to the system.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  if (state.options.limits.processes <= 0) {
    state.options.limits.processes = ProcessLimit(state.options.maxSessions, state.options.sandbox != nullptr);
  }
  const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) throw std::system_error(errno, std::generic_category(), "watching the session folders");
  state.inotify.assign(inotifyFd);
  state.ReadFolderEvents();
  state.ReapChildren();
  state.stopSignals.async_wait([&state](beast::error_code error, int) {
    if (!error) state.Stop();
  });
  state.FillReady();
  state.Accept(state.acceptor, state.acceptBackoff, false);
  if (state.metricsAcceptor.is_open()) state.Accept(state.metricsAcceptor, state.metricsAcceptBackoff, true);
  state.io.run();
}

}  // namespace qx::web
