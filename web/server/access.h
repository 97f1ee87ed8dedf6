// Who may use the server: the access token printed at start, asked of
// every page, file and socket, and the page's origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a browser's Origin header names the server's own page, as reached
// through HOST (the request's Host header): "http://" or "https://" (the
// page served through an HTTPS proxy) followed by exactly that host and
// port, or exactly one of PUBLICORIGINS (the addresses a proxy that
// changes the Host serves the page at).
bool OriginIsOwn(std::string_view origin, std::string_view host, const std::vector<std::string>& publicOrigins = {});

// A public origin as a browser writes it ("https://qx.school.example",
// "http://lab:8080"): the scheme and host in lower case, no path, no
// trailing slash; nothing when URL is not an http or https origin.
std::optional<std::string> PublicOrigin(std::string_view url);

}  // namespace qx::web
