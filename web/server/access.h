// Who may use the server: the access token printed at start, asked of
// every page, file and socket, and the page's origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx::web {

// 128 random bits from the kernel, as 32 lower-case hex digits.
std::string NewSecret();

// Whether two secrets are equal, in a time that depends only on their
// lengths, so that a wrong guess tells nothing of how close it came.
bool SameSecret(std::string_view given, std::string_view expected);

// The value of NAME in the query of a request target ("/x?a=1&token=..."),
// as written (secrets and names here need no percent-decoding).
std::optional<std::string_view> QueryValue(std::string_view target, std::string_view name);

// The path of a request target, without its query.
std::string_view TargetPath(std::string_view target);

// Whether a browser's Origin header names the server itself, as reached
// through HOST (the request's Host header): "http://" followed by exactly
// that host and port.
bool OriginIsOwn(std::string_view origin, std::string_view host);

}  // namespace qx::web
