// What both WebSocket clients of the tests (the tests' WebClient and the
// load run's LoadClient) do with a tab once it is open, whatever their
// framing: run the socket's reads until something holds, wait for a text
// on the screen or for the socket to close, and time the echo of a key.
// The client (CLIENT, derived from it) says how keys are typed and hands
// the terminal bytes it reads to Feed. Both speak Boost.Beast under the
// same short names.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
// clang-format off
#include <utility>  // before asio, which in Boost 1.74 uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
// clang-format on

#include "web/tab_terminal.h"

namespace qx::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

template <class Client>
class TabClient {
 public:
  // Runs until DONE holds, the socket closes or LIMIT passes; whether DONE holds.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (!open_ || Clock::now() >= deadline) return done();
      io_.restart();
      io_.run_one_until(deadline);
    }
    return true;
  }
  bool WaitForScreen(const std::string& text, std::chrono::milliseconds limit = 15s) {
    return RunUntil([&] { return ScreenText().find(text) != std::string::npos; }, limit);
  }
  bool WaitClosed(std::chrono::milliseconds limit = 15s) {
    return RunUntil([&] { return !open_; }, limit);
  }
  // Time from a key's frame to the next terminal bytes from the server.
  std::optional<std::chrono::microseconds> TypeAndTimeEcho(const std::string& key) {
    const std::size_t before = framesIn_;
    const auto start = Clock::now();
    static_cast<Client&>(*this).Type(key);
    if (!RunUntil([&] { return framesIn_ > before; }, 5s)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(lastFrameAt_ - start);
  }

  bool Open() const { return open_; }
  // Why the socket closed: qx-web's close reason, or terminado's disconnect.
  const std::string& CloseReason() const { return closeReason_; }
  std::size_t BytesIn() const { return bytesIn_; }
  bool SawSixel() const { return terminal_.SawSixel(); }
  std::string ScreenText() const { return terminal_.ScreenText(); }
  std::string Row(int row) const { return terminal_.Row(row); }

 protected:
  // One frame's terminal bytes into the screen, counted and timed; the
  // answers to QX's questions among them, as the page's terminal gives
  // them, for the client to send back in its framing.
  std::string Feed(const std::string& bytes) {
    ++framesIn_;
    bytesIn_ += bytes.size();
    lastFrameAt_ = Clock::now();
    return terminal_.Feed(bytes);
  }

  asio::io_context io_;
  std::string closeReason_;
  bool open_ = false;

 private:
  TabTerminal terminal_;
  std::size_t framesIn_ = 0;
  std::size_t bytesIn_ = 0;
  Clock::time_point lastFrameAt_;
};

}  // namespace qx::web
