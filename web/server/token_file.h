// The access token kept in a file, so that several instances behind one
// proxy ask for the same token: the first to start makes the file, the
// others read it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qx::web {

// The file cannot serve as the token's home: not a regular file, another
// user's (neither this user's nor root's), readable or writable by others,
// or not holding a token. what() is a sentence for
// the administrator; it never holds the token.
struct TokenFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The token in FILE, or, when FILE does not exist, a new one (NewSecret)
// written to it with mode 0600. The file appears whole or not at all (it
// is written under another name and linked into place, which fails when
// FILE exists), so two instances starting together agree on one token.
std::string ReadOrMakeTokenFile(const std::filesystem::path& file);

}  // namespace qx::web
