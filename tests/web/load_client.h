// A tab of the load run: a WebSocket client that keeps a screen of 80x25
// cells (libvterm) and answers QX's questions as the page's terminal does
// (sixel, 9x18 cells), like the tests' WebClient, but for any server at
// any address and in either of two framings: qx-web's own (keys as a text
// frame "k..."; terminal bytes as binary frames) or terminado's (JSON
// arrays ["stdin", "..."] and ["stdout", "..."]), so that the same key
// script times both servers alike; over TLS too (LoadClientOverTls, where
// built with OpenSSL), for a proxy such as HAProxy ending TLS.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
// clang-format off
#include <utility>  // before asio, which in Boost 1.74 uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#if defined(QX_LOAD_TLS)
#include <boost/beast/ssl.hpp>
#endif
// clang-format on
#include <type_traits>

#include "web/tab_client.h"

namespace qx::web::load {

enum class Framing { kQxWeb, kTerminado };

// Where a tab connects: HOST:PORT, the path of the WebSocket with its
// query, and the Origin the page would send.
struct Target {
  std::string host;
  unsigned short port = 0;
  std::string path;
  std::string origin;
  Framing framing = Framing::kQxWeb;
  bool tls = false;
};

// TEXT as a JSON string.
inline std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The string that starts at AT in JSON (at its opening quote), as UTF-8.
inline std::string JsonStringAt(std::string_view json, std::size_t at) {
  std::string out;
  auto utf8 = [&out](std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  };
  for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i];
      continue;
    }
    const char escaped = json[++i];
    switch (escaped) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        std::uint32_t code = std::stoul(std::string(json.substr(i + 1, 4)), nullptr, 16);
        i += 4;
        if (code >= 0xd800 && code < 0xdc00 && json.substr(i + 1, 2) == "\\u") {
          const std::uint32_t low = std::stoul(std::string(json.substr(i + 3, 4)), nullptr, 16);
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          i += 6;
        }
        utf8(code);
        break;
      }
      default:
        out += escaped;
    }
  }
  return out;
}

struct NoTls {};
#if defined(QX_LOAD_TLS)
// A client's TLS: any certificate is taken (a load run's proxy has one
// made for the run).
struct ClientTls : asio::ssl::context {
  ClientTls() : asio::ssl::context(asio::ssl::context::tls_client) { set_verify_mode(asio::ssl::verify_none); }
};
#endif

template <bool kTls>
class BasicLoadClient : public TabClient<BasicLoadClient<kTls>> {
  using Base = TabClient<BasicLoadClient<kTls>>;
  using Base::closeReason_;
  using Base::io_;
  using Base::open_;

 public:
  BasicLoadClient() requires(!kTls) : ws_(io_) {}
#if defined(QX_LOAD_TLS)
  BasicLoadClient() requires(kTls) : ws_(io_, tls_) {}
#endif
  BasicLoadClient(const BasicLoadClient&) = delete;
  BasicLoadClient& operator=(const BasicLoadClient&) = delete;

  bool Connect(const Target& target) {
    framing_ = target.framing;
    beast::error_code error;
    auto& stream = beast::get_lowest_layer(ws_);
    stream.expires_after(30s);
    stream.connect(tcp::endpoint(asio::ip::make_address(target.host), target.port), error);
    if (error) return Failed("connect: " + error.message());
    stream.socket().set_option(tcp::no_delay(true));
#if defined(QX_LOAD_TLS)
    if constexpr (kTls) {
      ws_.next_layer().handshake(asio::ssl::stream_base::client, error);
      if (error) return Failed("TLS handshake: " + error.message());
    }
#endif
    const std::string origin = target.origin;
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    ws_.handshake(target.host + ":" + std::to_string(target.port), target.path, error);
    stream.expires_never();
    if (error) return Failed("handshake: " + error.message());
    open_ = true;
    if (framing_ == Framing::kTerminado) SendFrame("[\"set_size\",25,80]");
    Read();
    return true;
  }

  void Type(const std::string& keys) {
    SendFrame(framing_ == Framing::kQxWeb ? "k" + keys : "[\"stdin\"," + JsonString(keys) + "]");
  }

  const std::string& Error() const { return error_; }

 private:
  bool Failed(const std::string& what) {
    error_ = what;
    return false;
  }

  void SendFrame(const std::string& frame) {
    ws_.text(true);
    beast::error_code error;
    ws_.write(asio::buffer(frame), error);
    if (error) open_ = false;
  }

  void Read() {
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) {
        open_ = false;
        if (closeReason_.empty()) closeReason_ = std::string(ws_.reason().reason.c_str());
        return;
      }
      const std::string frame = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      if (framing_ == Framing::kQxWeb) {
        if (!ws_.got_text()) TakeTerminalBytes(frame);
      } else if (frame.starts_with("[\"stdout\", \"") || frame.starts_with("[\"stdout\",\"")) {
        TakeTerminalBytes(JsonStringAt(frame, frame.find('"', 9)));
      } else if (frame.starts_with("[\"disconnect\"")) {
        closeReason_ = "disconnect";
      }
      Read();
    });
  }

  // Into the screen, and QX's questions answered as the page's terminal
  // answers them.
  void TakeTerminalBytes(const std::string& bytes) {
    const std::string answers = this->Feed(bytes);
    if (!answers.empty()) Type(answers);
  }

#if defined(QX_LOAD_TLS)
  std::conditional_t<kTls, ClientTls, NoTls> tls_;
  websocket::stream<std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>> ws_;
#else
  websocket::stream<beast::tcp_stream> ws_;
#endif
  beast::flat_buffer buffer_;
  Framing framing_ = Framing::kQxWeb;
  std::string error_;
};

using LoadClient = BasicLoadClient<false>;
#if defined(QX_LOAD_TLS)
using LoadClientOverTls = BasicLoadClient<true>;
#endif

}  // namespace qx::web::load
