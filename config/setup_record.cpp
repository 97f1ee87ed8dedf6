#include "config/setup_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "services/errors.h"
#include "services/numbers.h"

namespace qx {

void LoadSetupRecord(Console& console, SetupRecord& record) {
  console.Open('I', kSetupFileName);
  for (std::int16_t* field : {&record.location, &record.textColor, &record.textBackground, &record.emphColor,
                              &record.emphBackground, &record.graphicsMode}) {
    *field = ToInteger(console.ReadNumberFromFile());
  }
  console.CloseFiles();
}

namespace {

// Makes the written bytes durable before the rename makes them the file.
bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

void SaveSetupRecord(Console& console, const SetupRecord& record, const std::string& fileName) {
  const std::string temporary = fileName + ".tmp";
  const std::string temporaryPath = ResolveProgramPath(temporary);
  try {
    console.Open('O', temporary);
    for (std::int16_t field : {record.location, record.textColor, record.textBackground, record.emphColor,
                               record.emphBackground, record.graphicsMode}) {
      console.WriteNumberToFile(field);
    }
    console.CloseFiles();
    if (!SyncFile(temporaryPath)) Fail(err::kDeviceIoError);
    std::error_code ec;
    std::filesystem::rename(temporaryPath, ResolveProgramPath(fileName), ec);
    if (ec) Fail(err::kPathFileAccessError);
  } catch (const ServiceError&) {
    console.Clear();
    std::error_code ignored;
    if (std::filesystem::is_regular_file(temporaryPath, ignored)) std::filesystem::remove(temporaryPath, ignored);
    throw;
  }
}

}  // namespace qx
