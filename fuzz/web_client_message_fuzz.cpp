// libFuzzer target for everything qx-web reads from a browser before it
// trusts it: a socket message, a request target's query and path, an
// Origin header, a public origin given on the command line and a kept
// screen's name. Beyond not crashing, what comes
// out must keep the promises of client_message.h and kept_files.h.
//
// Built as fuzz_web_client_message when the compiler is clang; run it as
//   fuzz_web_client_message -max_total_time=60 -max_len=256
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "web/server/access.h"
#include "web/server/client_message.h"
#include "web/server/kept_files.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::web;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto message = ParseClientMessage(input)) {
    Require(input.size() <= kMaxClientMessageBytes);
    if (const auto* keys = std::get_if<KeyText>(&*message)) {
      Require(!keys->text.empty() && keys->text.size() <= kMaxKeyTextBytes);
      Require(input.front() == 'k' && input.substr(1) == keys->text);
    } else {
      const CellSize& cell = std::get<CellSize>(*message);
      Require(input.front() == 's');
      Require(cell.widthPx >= kMinCellWidthPx && cell.widthPx <= kMaxCellWidthPx);
      Require(cell.heightPx >= kMinCellHeightPx && cell.heightPx <= kMaxCellHeightPx);
    }
  }

  const std::string_view path = TargetPath(input);
  Require(path.size() <= input.size() && path.find('?') == std::string_view::npos);
  if (const auto token = QueryValue(input, "token")) {
    Require(token->data() >= input.data() && token->data() + token->size() <= input.data() + input.size());
    Require(token->find('&') == std::string_view::npos);
  }

  const std::size_t half = input.size() / 2;
  if (OriginIsOwn(input.substr(0, half), input.substr(half))) {
    const std::string_view origin = input.substr(0, half);
    Require(origin.starts_with("http://") || origin.starts_with("https://"));
    Require(origin.ends_with(input.substr(half)));
  }
  if (const auto origin = PublicOrigin(input)) {
    const std::size_t host = origin->find("://") + 3;
    Require(origin->starts_with("http://") || origin->starts_with("https://"));
    Require(origin->size() > host && origin->find('/', host) == std::string::npos);
    Require(OriginIsOwn(*origin, "", {*origin}));
  }

  if (IsKeptFileName(input)) {
    Require(input.size() == 11 && input.find('/') == std::string_view::npos && input.find('.') == 7);
  }
  return 0;
}
