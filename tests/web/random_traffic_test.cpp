// qx-web under random WebSocket traffic: tabs that send whole and
// fragmented messages, pings among the fragments, binary frames, closes,
// keys that end QXMAIN (so the server closes while frames still arrive) and
// connections dropped without a word, each from a seeded generator so
// that a failing run can be played again with its seed. The server must
// outlive it all and give the next tab its main menu.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <random>
#include <thread>

#include "web/web_client.h"

namespace qx::web::test {
namespace {

// A WebSocket frame as a browser sends it: masked, with OPCODE (1 text,
// 0 continuation, 2 binary, 8 close, 9 ping) and FIN.
std::string Frame(int opcode, bool fin, const std::string& payload, std::mt19937& random) {
  std::string frame;
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  if (payload.size() < 126) {
    frame += static_cast<char>(0x80 | payload.size());
  } else {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xff);
  }
  char mask[4];
  for (char& byte : mask) byte = static_cast<char>(random());
  frame.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  return frame;
}

// One tab of random traffic: the handshake through Beast, then raw frames
// on its socket, in pieces of random size.
class RandomTab {
 public:
  RandomTab(const ServerProcess& server, std::uint32_t seed) : random_(seed), ws_(io_) {
    beast::error_code error;
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()), error);
    if (error) return;
    const std::string origin = server.Origin();
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    ws_.handshake(server.Host(), "/session?token=" + server.Token(), error);
    open_ = !error;
  }

  bool Open() const { return open_; }

  // One random step; false once the tab has gone.
  bool Step() {
    if (!open_) return false;
    Drain();
    std::string bytes;
    const std::size_t kind = Pick(100);
    if (kind < 30) {
      bytes = Frame(1, true, "k" + Keys(), random_);
    } else if (kind < 65) {  // a message in fragments, a ping or pong among them
      const std::string message = "k" + Keys();
      const std::size_t cut = 1 + Pick(static_cast<int>(message.size()));
      bytes = Frame(1, false, message.substr(0, cut), random_);
      if (Pick(2) == 0) bytes += Frame(Pick(2) == 0 ? 9 : 10, true, "p", random_);
      if (Pick(3) == 0) bytes += Frame(0, false, "", random_);
      bytes += Frame(0, true, message.substr(cut), random_);
    } else if (kind < 70) {
      bytes = Frame(1, true, Pick(2) == 0 ? "s9,18" : "s10,20", random_);
    } else if (kind < 75) {
      bytes = Frame(2, true, Keys(), random_);
    } else if (kind < 80) {
      bytes = Frame(9, true, Keys().substr(0, 10), random_);
    } else if (kind < 91) {
      // The key that ends QXMAIN at its main menu, then whole messages
      // and fragmented ones in one piece each while the server closes.
      bytes = Frame(1, true, "k6\r", random_);
      for (int burst = 0; burst < 20 && Send(bytes); ++burst) {
        bytes = Frame(1, true, "k" + Keys(), random_) + Frame(1, false, "k", random_) +
                Frame(0, true, Keys(), random_);
        std::this_thread::sleep_for(std::chrono::microseconds(Pick(2000)));
      }
      return open_;
    } else if (kind < 94) {  // a fragment that is never finished, then a close
      bytes = Frame(1, false, "k4", random_) + Frame(8, true, std::string("\x03\xe8", 2), random_);
    } else if (kind < 97) {
      bytes = Frame(8, true, std::string("\x03\xe8", 2), random_);
    } else {  // a message too long for the server
      bytes = Frame(1, true, "k" + std::string(200, 'x'), random_);
    }
    // In pieces, as TCP may deliver them.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t piece = Pick(3) == 0 ? bytes.size() - at : std::min(bytes.size() - at, 1 + Pick(8));
      if (!Send(bytes.substr(at, piece))) return false;
      at += piece;
      if (Pick(4) == 0) std::this_thread::sleep_for(std::chrono::microseconds(Pick(3000)));
    }
    if (Pick(100) == 0) Drop();
    return open_;
  }

  void Drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    open_ = false;
  }

 private:
  std::size_t Pick(int below) { return static_cast<std::size_t>(random_() % static_cast<std::uint32_t>(below)); }

  std::string Keys() {
    static const std::vector<std::string> keys = {"4", "\r", "2", "0", "1", "\x1b[A", "\x1b[B", "y", "n", "\x1bOP",
                                                  "\x1b[?62;4;9;22c", "\x1b[6;18;9t", "\xc3\xa9", "5", "x"};
    std::string text;
    for (std::size_t i = 1 + Pick(5); i > 0; --i) text += keys[Pick(static_cast<int>(keys.size()))];
    return text;
  }

  bool Send(const std::string& bytes) {
    const int fd = beast::get_lowest_layer(ws_).socket().native_handle();
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) {
        Drop();
        return false;
      }
      at += static_cast<std::size_t>(sent);
    }
    return true;
  }

  // What the server sent is read and thrown away, so its socket never fills.
  void Drain() {
    const int fd = beast::get_lowest_layer(ws_).socket().native_handle();
    char buffer[65536];
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) {
        Drop();
        return;
      }
    }
  }

  std::mt19937 random_;
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  bool open_ = false;
};

TEST(WebServer, OutlivesRandomFramesFragmentsAndClosesFromEightTabs) {
  // The server's frame handling is tried here, and the ending of
  // sessions closed at any moment, their sandboxes half made among them.
  ServerProcess server({"--max-sessions", "16"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::uint32_t firstSeed = 2027;
  constexpr int kRounds = 40;
  constexpr int kTabs = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> tabs;
    for (int tab = 0; tab < kTabs; ++tab) {
      const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(round * kTabs + tab);
      tabs.emplace_back([&server, seed] {
        RandomTab random(server, seed);
        for (int step = 0; step < 400 && random.Step(); ++step) {
        }
      });
    }
    for (auto& tab : tabs) tab.join();
    ASSERT_TRUE(server.Running()) << "the server ended in round " << round << " (seeds from "
                                  << firstSeed + static_cast<std::uint32_t>(round * kTabs) << ")";
  }
  // Every tab is closed: nothing of a session is left, not even a
  // sandbox's first process (the server's child once bwrap is gone).
  EXPECT_TRUE(Eventually([&] { return server.Children().empty(); }))
      << server.Children().size() << " processes of closed tabs are left";
  WebClient client;
  ASSERT_TRUE(client.Connect(server, server.Token(), server.Origin()));
  EXPECT_TRUE(client.WaitForScreen("MAIN MENU")) << client.ScreenText();
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace qx::web::test
