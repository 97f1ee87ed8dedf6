/*
 * Sorts what stands at a path into a FileType by testing the mode bits from a single stat or lstat
 * call.
 */
#include "services/file_type.h"

#include <sys/stat.h>

namespace qx {

FileType FileTypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kPlain;
  if (S_ISDIR(mode)) return FileType::kFolder;
  if (S_ISLNK(mode)) return FileType::kLink;
  if (S_ISFIFO(mode)) return FileType::kPipe;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kDevice;
}

FileType FileTypeAt(const std::string& path, Links links) {
  struct stat status {};
  const int result = links == Links::kFollowed ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  // Any failed call gives kNone, a directory that denies access as well as a missing name.
  return result == 0 ? FileTypeOfMode(status.st_mode) : FileType::kNone;
}

}  // namespace qx
