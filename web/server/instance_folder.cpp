/*
 * Gives a running server a folder named after its process, and clears away the folders of
 * processes that are gone. ProcessStartTicks serves both ends: it supplies the start time for the
 * name and later tells whether that same process still runs. The name written by
 * InstanceFolderName is parsed again in RemoveFoldersOfGoneInstances, so the two must change
 * together.
 */
#include "web/server/instance_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "web/server/session_folder.h"

namespace qx::web {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "qx-web-";

std::optional<unsigned long long> WholeNumber(std::string_view digits) {
  unsigned long long value = 0;
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  // from_chars stops at the first character that is no digit, so the end is checked too: "12x" is
  // refused, as is a number too large for the type.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<unsigned long long> ProcessStartTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  // With no such process the file does not open, the text stays empty and the search below finds
  // no parenthesis.
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name in parentheses may hold anything, so the fields are
  // counted from its closing parenthesis: the start time is field 22.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return std::nullopt;
  // Each step moves to the space before the next field; after twenty steps it stands before field
  // 22.
  for (int field = 2; field < 22; ++field) {
    at = stat.find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  const std::size_t end = stat.find(' ', at + 1);
  return WholeNumber(std::string_view(stat).substr(at + 1, end - at - 1));
}

std::string InstanceFolderName() {
  const pid_t pid = ::getpid();
  return std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(ProcessStartTicks(pid).value_or(0));
}

fs::path MakeInstanceFolder(const fs::path& parent) {
  const fs::path folder = parent / InstanceFolderName();
  // False means the folder was there already. It is refused, since its owner and contents are
  // unknown.
  if (!fs::create_directory(folder)) {
    throw fs::filesystem_error("the folder exists already", folder, std::make_error_code(std::errc::file_exists));
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  return folder;
}

int RemoveFoldersOfGoneInstances(const fs::path& parent) {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const std::string_view rest = std::string_view(name).substr(kPrefix.size());
    // "qx-web-4321-98765" gives process 4321 and start 98765; a further dash would make the second
    // number invalid.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) continue;
    const auto pid = WholeNumber(rest.substr(0, dash));
    const auto start = WholeNumber(rest.substr(dash + 1));
    // The upper bound keeps the cast to pid_t below from changing the number.
    if (!pid || !start || *pid == 0 || *pid > 0x7fffffff) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // For a process that is gone the left side is empty and equals no start time, so the folder is
    // removed; a reused process number differs in its start time.
    if (ProcessStartTicks(static_cast<pid_t>(*pid)) == start) continue;  // its instance still runs
    // remove_all takes a link inside for what it is and never follows it.
    if (RemoveFolder(entry.path())) ++removed;
  }
  return removed;
}

}  // namespace qx::web
