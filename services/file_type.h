// What stands at a file's name: the programs read and write plain files
// only, and when a name holds something else the error report says what.
#pragma once

#include <sys/types.h>

#include <string>

namespace qx {

enum class FileType { kNone, kPlain, kFolder, kLink, kPipe, kDevice, kSocket };

// Whether a symbolic link at the name is looked through to what it names.
enum class Links { kFollowed, kNotFollowed };

// The type of a file with the mode bits of its status (st_mode).
FileType FileTypeOfMode(mode_t mode);

// What stands at path; kNone when nothing does (or, with links followed,
// when a link leads to nothing).
FileType FileTypeAt(const std::string& path, Links links);

}  // namespace qx
