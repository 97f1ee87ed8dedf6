/*
 * Tells whether the process holds root and gives root up for a named user. The groups are changed
 * before the user id, because the right to change them goes with root. The result is then read
 * back and tested. An exception can come after some ids have changed, so the caller must not go on
 * serving.
 */
#include "web/server/service_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qx::web {

bool RunningAsRoot() {
  // The saved id counts too, since a process can switch back to it.
  uid_t real = 0, effective = 0, saved = 0;
  ::getresuid(&real, &effective, &saved);
  return real == 0 || effective == 0 || saved == 0;
}

void BecomeServiceUser(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    throw ServiceUserError("there is no user \"" + name + "\" to serve as");
  }
  const uid_t uid = found->pw_uid;
  const gid_t gid = found->pw_gid;
  if (uid == 0) throw ServiceUserError("--user must name a user other than root");
  // errno is read when this is called, so it must directly follow the failed step.
  const auto failed = [&](const char* step) {
    return ServiceUserError(std::string("cannot become the user \"") + name + "\" (" + step +
                            "): " + std::strerror(errno));
  };
  if (::setgroups(1, &gid) != 0) throw failed("setgroups");
  if (::setresgid(gid, gid, gid) != 0) throw failed("setgid");
  if (::setresuid(uid, uid, uid) != 0) throw failed("setuid");
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  ::getresuid(&ruid, &euid, &suid);
  ::getresgid(&rgid, &egid, &sgid);
  gid_t groups[2] = {};
  const int groupCount = ::getgroups(2, groups);
  const bool allTaken = ruid == uid && euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid &&
                        (groupCount == 0 || (groupCount == 1 && groups[0] == gid));
  // Getting root back counts as failure. A user whose own group is 0 is refused here as well,
  // because setegid(0) succeeds.
  if (!allTaken || ::setuid(0) == 0 || ::setegid(0) == 0) {
    throw ServiceUserError("the user \"" + name + "\" was not fully taken on; qx-web does not serve as root");
  }
}

}  // namespace qx::web
