#include "services/file_channel.h"

#include <cerrno>

#include "services/file_type.h"
#include "services/line_limit.h"
#include "services/number_text.h"
#include "services/numbers.h"

namespace qx {

namespace {

// Whether the open that just failed found no descriptor free, in the
// program or in the system, rather than a file it may not use.
bool OutOfFiles() { return errno == EMFILE || errno == ENFILE; }

}  // namespace

void FileChannel::Open(char mode, const std::string& fileName, StepPosition where) {
  if (open_) Fail(err::kFileAlreadyOpen, where);
  const std::string path = ResolveProgramPath(fileName);
  if (mode == 'I') {
    // Only a plain file is read: a folder, a pipe or a device of that name
    // is reported as what it is, and is never opened (a pipe would wait).
    const FileType found = FileTypeAt(path, Links::kFollowed);
    if (found == FileType::kNone) Fail(err::kFileNotFound, {.name = fileName}, where);
    if (found != FileType::kPlain) Fail(err::kPathFileAccessError, {.name = fileName, .found = found}, where);
    input_.open(path, std::ios::binary);
    if (!input_) Fail(OutOfFiles() ? err::kTooManyFiles : err::kPermissionDenied, {.name = fileName}, where);
  } else if (mode == 'O') {
    output_.open(path, std::ios::binary | std::ios::trunc);
    if (!output_) {
      Fail(OutOfFiles() ? err::kTooManyFiles : err::kPathFileAccessError, {.name = fileName, .use = FileUse::kWrite},
           where);
    }
  } else {
    Fail(err::kBadFileMode, where);
  }
  open_ = true;
  mode_ = mode;
  fileName_ = fileName;
  fieldsRead_ = 0;
}

double FileChannel::ReadNumber(StepPosition where) {
  if (!open_ || mode_ != 'I') Fail(err::kBadFileMode, where);
  // Blanks, commas and line ends separate the fields. The file is read only
  // as far as the fields asked for, and a field may hold at most as many
  // characters as a typed line: a longer one is a failure as soon as its
  // next character is seen, never a number made of its first part. What
  // follows the last field read is never looked at, and nothing grows with
  // the size of the file.
  std::streambuf& in = *input_.rdbuf();
  constexpr int kEnd = std::char_traits<char>::eof();
  auto separator = [](int ch) { return ch == ' ' || ch == ',' || ch == '\r' || ch == '\n' || ch == '\t'; };
  while (in.sgetc() != kEnd && separator(in.sgetc())) in.sbumpc();
  if (in.sgetc() == kEnd) Fail(err::kInputPastEnd, {.name = fileName_, .field = fieldsRead_ + 1}, where);
  std::string field;
  for (int ch = in.sgetc(); ch != kEnd && !separator(ch); ch = in.snextc()) {
    if (field.size() == kLineLimit) {
      Fail(err::kLineBufferOverflow, {.name = fileName_, .field = fieldsRead_ + 1}, where);
    }
    field.push_back(static_cast<char>(ch));
  }
  ++fieldsRead_;
  if (in.sgetc() == ',') in.sbumpc();
  return Checked(FieldReader(std::move(field)).NextNumber(where), where);
}

void FileChannel::WriteNumber(double value, StepPosition where) {
  if (!open_ || mode_ != 'O') Fail(err::kBadFileMode, where);
  output_ << FileNumberText(value) << "\r\n";
  if (!output_) Fail(err::kDiskFull, {.name = fileName_, .use = FileUse::kWrite}, where);
}

bool FileChannel::Close() {
  const bool wasWriting = open_ && mode_ == 'O';
  open_ = false;
  mode_ = 0;
  fileName_.clear();
  input_.close();
  input_.clear();
  if (!wasWriting) return true;
  output_.flush();
  const bool written = static_cast<bool>(output_);
  output_.close();
  output_.clear();
  return written;
}

void FileChannel::CloseOrFail(StepPosition where) {
  const std::string name = fileName_;
  if (!Close()) Fail(err::kDiskFull, {.name = name, .use = FileUse::kWrite}, where);
}

std::string FileNumberText(double value) {
  std::string text = NumberText(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string ResolveProgramPath(const std::string& name) {
  // There are no drive letters here: drive B: is the folder B beside the
  // program's working files.
  if (name.size() >= 2 && (name[0] == 'B' || name[0] == 'b') && name[1] == ':') return "./B/" + name.substr(2);
  return "./" + name;
}

}  // namespace qx
