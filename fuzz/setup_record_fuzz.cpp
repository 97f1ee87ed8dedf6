// The QXDAT reader given any file. A load either fills the record or fails
// with input past end (62), overflow (6) or a field longer than a line
// (23, naming one of the six fields); a record that loads is saved and
// must load back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/setup_record.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless_backend.h"
#include "services/errors.h"

namespace {

bool Same(const qx::SetupRecord& a, const qx::SetupRecord& b) {
  return a.location == b.location && a.textColor == b.textColor && a.textBackground == b.textBackground &&
         a.emphColor == b.emphColor && a.emphBackground == b.emphBackground && a.graphicsMode == b.graphicsMode;
}

}  // namespace

// The loads read QXDAT in the current folder: a scratch folder of its own,
// removed when the run ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string scratch = (std::filesystem::temp_directory_path() / "qx-fuzz-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) std::abort();
  std::filesystem::current_path(scratch);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(qx::kSetupFileName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qx::HeadlessBackend backend;
  qx::Console console(backend);
  qx::SetupRecord record;
  try {
    qx::LoadSetupRecord(console, record);
  } catch (const qx::ServiceError& error) {
    FUZZ_CHECK(error.Number() == 62 || error.Number() == 6 || error.Number() == 23);
    FUZZ_CHECK(error.Number() != 23 || (error.Field() >= 1 && error.Field() <= 6));
    return 0;
  }
  qx::SaveSetupRecord(console, record, qx::kSetupFileName);
  qx::SetupRecord back;
  qx::LoadSetupRecord(console, back);
  FUZZ_CHECK(Same(record, back));
  return 0;
}
