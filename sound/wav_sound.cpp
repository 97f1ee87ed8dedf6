#include "sound/wav_sound.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

// The file libsndfile writes into: bytes in memory and a position in them.
// libsndfile seeks back to finish the header, and may seek past the end.
struct MemoryFile {
  std::string bytes;
  sf_count_t at = 0;
};

MemoryFile& FileOf(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t LengthOf(void* user) { return static_cast<sf_count_t>(FileOf(user).bytes.size()); }

sf_count_t SeekIn(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = FileOf(user);
  const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : LengthOf(user);
  if (from + offset < 0) return -1;
  file.at = from + offset;
  return file.at;
}

sf_count_t ReadFrom(void* to, sf_count_t count, void* user) {
  MemoryFile& file = FileOf(user);
  const sf_count_t left = std::max<sf_count_t>(0, LengthOf(user) - file.at);
  const sf_count_t got = std::min(count, left);
  if (got > 0) std::memcpy(to, file.bytes.data() + file.at, static_cast<std::size_t>(got));
  file.at += got;
  return got;
}

sf_count_t WriteTo(const void* from, sf_count_t count, void* user) {
  MemoryFile& file = FileOf(user);
  const auto end = static_cast<std::size_t>(file.at + count);
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.at, from, static_cast<std::size_t>(count));
  file.at += count;
  return count;
}

sf_count_t PositionIn(void* user) { return FileOf(user).at; }

// libsndfile, loaded the first time a sound is kept: linked to the program
// it, and the codec libraries it brings (FLAC, Vorbis, Opus, MP3), would be
// loaded and bound at every start, which then costs more than a whole
// worksheet. The package depends on it as on any library it links.
struct SoundLibrary {
  static constexpr char kName[] = QX_SOUND_LIBRARY;
  decltype(&sf_open_virtual) open = nullptr;
  decltype(&sf_writef_short) writeFrames = nullptr;
  decltype(&sf_close) close = nullptr;
  std::string problem;  // why it is not there, as the loader said

  SoundLibrary() {
    void* library = ::dlopen(kName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      problem = std::string(kName) + " could not be loaded (" + (why != nullptr ? why : "no reason given") + ")";
      return;
    }
    open = reinterpret_cast<decltype(open)>(Symbol(library, "sf_open_virtual"));
    writeFrames = reinterpret_cast<decltype(writeFrames)>(Symbol(library, "sf_writef_short"));
    close = reinterpret_cast<decltype(close)>(Symbol(library, "sf_close"));
  }
  bool Loaded() const { return open != nullptr && writeFrames != nullptr && close != nullptr; }

 private:
  void* Symbol(void* library, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr && problem.empty()) problem = std::string(kName) + " has no " + name;
    return symbol;
  }
};

const SoundLibrary& Sound() {
  static const SoundLibrary library;
  return library;
}

}  // namespace

std::string SoundLibraryProblem() { return Sound().problem; }

std::string EncodeWav(const std::vector<std::int16_t>& samples, int rateHz) {
  const SoundLibrary& library = Sound();
  if (!library.Loaded()) return {};
  SF_VIRTUAL_IO io{LengthOf, SeekIn, ReadFrom, WriteTo, PositionIn};
  MemoryFile file;
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = library.open(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr) return {};
  const auto frames = static_cast<sf_count_t>(samples.size());
  const bool written = library.writeFrames(sound, samples.data(), frames) == frames;
  const bool closed = library.close(sound) == 0;
  if (!written || !closed) return {};
  return std::move(file.bytes);
}

}  // namespace qx
