// The working folder of one session, made fresh from the template every
// session starts from: the setup file QXDAT, a link to QXMAIN (a topic
// program starts ./QXMAIN again when it ends) and links to the topic
// programs' stand-in (TOPIC1.EXE ... and, for location 2, B/TOPIC3.EXE and
// B/TOPIC5.EXE), as QXMAIN expects to find them beside it.
#pragma once

#include <filesystem>
#include <string>

namespace qx::web {

// The setup QXMAIN starts with when the teacher names none: location 1,
// text 7 on 1, emphasized 14 on 4, the 640x350 sixteen-colour screen.
inline constexpr char kDefaultSetup[] = "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
// A teacher's setup file larger than this is not a setup file.
inline constexpr std::size_t kMaxSetupBytes = 4096;

struct FolderTemplate {
  std::string setup = kDefaultSetup;   // the bytes of QXDAT
  std::filesystem::path qxmain;        // empty: no link to QXMAIN
  std::filesystem::path topicStandIn;  // empty: no topic programs at all
};

// Reads a teacher's setup file; throws std::runtime_error with a sentence
// for the teacher when it cannot be read, is not a regular file (a folder,
// a named pipe) or is too large.
std::string ReadSetupFile(const std::filesystem::path& file);

// Makes the folder NAME under ROOT (mode 0700) from the template; throws
// std::filesystem::filesystem_error when it cannot, and then leaves
// nothing of it behind.
std::filesystem::path MakeSessionFolder(const std::filesystem::path& root, const std::string& name,
                                        const FolderTemplate& from);

// Removes a folder and everything in it; true when nothing is left.
bool RemoveFolder(const std::filesystem::path& folder);

}  // namespace qx::web
