// The folder of one running qx-web, in which its session folders are made:
// "qx-web-PID-START" in the temporary folder, named after the process and
// the time it started (in clock ticks after boot, as the kernel counts
// them), so that a folder whose instance is gone is known as such even
// when its process number has been taken again. An instance that was
// killed leaves its folder; the next one to start removes it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qx::web {

// The start time of process PID, in clock ticks after boot; nothing when
// no such process runs.
std::optional<unsigned long long> ProcessStartTicks(pid_t pid);

// "qx-web-PID-START" for this process.
std::string InstanceFolderName();

// Makes this instance's folder in PARENT (mode 0700); throws
// std::filesystem::filesystem_error when it cannot.
std::filesystem::path MakeInstanceFolder(const std::filesystem::path& parent);

// Removes the folders in PARENT of instances that are gone: only folders
// (never a link, never followed) of this user, named as an instance names
// its folder, whose process is not running with that start time. The
// number removed.
int RemoveFoldersOfGoneInstances(const std::filesystem::path& parent);

}  // namespace qx::web
