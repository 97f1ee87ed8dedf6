// The unprivileged user qx-web serves as when it is started as root: it
// takes that user's identity (its group alone, no supplementary groups)
// before it serves, so that no QXMAIN ever runs as root.
#pragma once

#include <stdexcept>
#include <string>

namespace qx::web {

// The user cannot be taken on; what() is a sentence for the administrator.
struct ServiceUserError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether the process runs as root (any of its user ids is 0).
bool RunningAsRoot();

// Becomes the user NAME: setgroups, setgid and setuid, then checks that
// every user and group id is NAME's and that root cannot be taken back.
// Throws ServiceUserError when NAME is unknown, is root, or any step
// fails.
void BecomeServiceUser(const std::string& name);

}  // namespace qx::web
