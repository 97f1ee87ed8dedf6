// The screens a student kept with Ctrl-P: QX-NNNN.png and QX-NNNN.txt in
// the session's working folder, with QX-NNNN.wav and QX-NNNN.csv where the
// screen showed a series, offered by name: the page plays a sound and
// offers the others for download; and the keys of the session. No other
// file of the folder is ever listed or served.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::web {

// Largest kept file, and so the largest file a session's QXMAIN may write
// at all. The largest kept screen is the PNG of a 640x350 picture of
// sixteen colours: 4 bits a pixel, about 112 KB even where nothing
// compresses; a text screen is 2 KB. One mebibyte leaves a wide margin.
inline constexpr std::size_t kMaxKeptFileBytes = 1024 * 1024;

// What one session may keep in all. A tab that presses Ctrl-P over and over
// would otherwise fill the server's disk (a plot's set is about 190 KB);
// this is some eighty such sets, or thousands of text screens. Past it the
// session's folder takes no new file.
inline constexpr std::uint64_t kMaxKeptBytesPerSession = 16 * 1024 * 1024;

// The kept screens of one session as its folder's events tell of them:
// which are new, and how many bytes are kept in all.
class KeptFileTally {
 public:
  // Takes note of NAME in FOLDER, written or moved there (a name that is
  // no kept screen's, or no regular file, is passed over); true when the
  // page has not been told of it yet.
  bool Note(const std::filesystem::path& folder, std::string_view name);
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::map<std::string, std::uint64_t, std::less<>> sizes_;
  std::uint64_t bytes_ = 0;
};

// Whether NAME is a kept screen's name: "QX-", four digits, and ".png",
// ".txt", ".wav" or ".csv".
bool IsKeptFileName(std::string_view name);

// The record of every key of the session (QXMAIN --record), beside the
// kept screens: a key script the student hands in, downloaded under
// kSessionKeysDownload so that it is a key script by its name too.
inline constexpr std::string_view kSessionKeysName = "keys";
inline constexpr std::string_view kSessionKeysDownload = "session.keys";

// Whether NAME is a file a session's page may fetch: a kept screen's or the
// session's keys.
bool IsServedFileName(std::string_view name);

// The media type a kept file is served with, by its ending.
std::string_view KeptFileType(std::string_view name);

// The kept screens in FOLDER (regular files only), sorted by name.
std::vector<std::string> ListKeptFiles(const std::filesystem::path& folder);

// The bytes of the file NAME in FOLDER; nothing when NAME is not a served
// file's name (IsServedFileName), the file is missing, not a regular file (a link is
// not followed) or larger than kMaxKeptFileBytes.
std::optional<std::string> ReadKeptFile(const std::filesystem::path& folder, std::string_view name);

}  // namespace qx::web
