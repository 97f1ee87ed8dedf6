/*
 * Makes access tokens, compares them, and takes the path, a query value and the origin out of a
 * request's text. The functions share no state. QueryValue and TargetPath return views into the
 * caller's target, so that text must outlive them. OriginIsOwn compares byte for byte, which is
 * why PublicOrigin brings a configured address to lower case without its trailing slash.
 */
#include "web/server/access.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace qx::web {

std::string NewSecret() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  // One call may fill only part of the array, so the loop asks for the rest. A failure throws, so
  // that no token is made of the zeros the array starts with.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) throw std::runtime_error("the kernel gave no random bytes for an access token");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (std::uint8_t byte : bytes) {
    // The high four bits come first: 0xa7 becomes "a7".
    secret += kHex[byte >> 4];
    secret += kHex[byte & 15];
  }
  return secret;
}

bool SameSecret(std::string_view given, std::string_view expected) {
  // Every byte of the expected secret is looked at whatever the given one
  // holds; a length difference is folded into the same sum.
  std::uint8_t difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Past the end of the given secret a zero stands in, so nothing is read out of bounds; the
    // length flag still makes the result unequal.
    const std::uint8_t g = i < given.size() ? static_cast<std::uint8_t>(given[i]) : 0;
    difference |= static_cast<std::uint8_t>(g ^ static_cast<std::uint8_t>(expected[i]));
  }
  // An empty expected secret matches nothing, not even an empty given one.
  return difference == 0 && !expected.empty();
}

std::optional<std::string_view> QueryValue(std::string_view target, std::string_view name) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    // The first match wins and only the first '=' splits: "/x?t=a=b&t=c" gives "a=b" for "t". A
    // pair without '=' is passed over, while "t=" gives an empty value, not nothing.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

bool OriginIsOwn(std::string_view origin, std::string_view host, const std::vector<std::string>& publicOrigins) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (!host.empty() && origin.size() == scheme.size() + host.size() && origin.starts_with(scheme) &&
        origin.substr(scheme.size()) == host) {
      return true;
    }
  }
  for (const std::string& own : publicOrigins) {
    if (!own.empty() && origin == own) return true;
  }
  return false;
}

std::optional<std::string> PublicOrigin(std::string_view url) {
  std::string origin;
  for (char c : url) origin += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (origin.ends_with('/')) origin.pop_back();
  std::string_view host = origin;
  if (host.starts_with("http://")) {
    host.remove_prefix(7);
  } else if (host.starts_with("https://")) {
    host.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  // A host, an IPv6 address in brackets, and a port: nothing that a
  // browser would not write in an Origin header.
  if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-:[]") != std::string_view::npos) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace qx::web
