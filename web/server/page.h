// The page every tab loads: one HTML file with its script and style
// inside, bundled when the server is built.
#pragma once

#include <string_view>

namespace qx::web {

std::string_view QxWebPage();

}  // namespace qx::web
