/*
 * Checks the base64 text and the kitty graphics commands made from a picture's bytes. Chunks cuts
 * the output of KittyPicture back into key lists and payloads, which the tests then compare one by
 * one. The payloads joined in order must give the Base64 text of the whole input.
 */
#include "platform/kitty_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx {
namespace {

TEST(Base64, StandardVectors) {
  // The last case starts with a zero byte, so its length is passed explicitly. Its bits 000000
  // 001111 111100 010000 are the digits 0, 15, 60 and 16, "AP8Q".
  const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                  {"f", "Zg=="},
                                                                  {"fo", "Zm8="},
                                                                  {"foo", "Zm9v"},
                                                                  {"foob", "Zm9vYg=="},
                                                                  {"fooba", "Zm9vYmE="},
                                                                  {"foobar", "Zm9vYmFy"},
                                                                  {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text) << "input of " << bytes.size() << " bytes";
}

struct Chunk {
  std::string keys;
  std::string payload;
};

// Splits the commands after the leading cursor home into their chunks.
std::vector<Chunk> Chunks(const std::string& commands) {
  std::vector<Chunk> chunks;
  std::size_t at = commands.find("\x1b_G");
  while (at != std::string::npos) {
    const std::size_t semicolon = commands.find(';', at);
    const std::size_t end = commands.find("\x1b\\", at);
    chunks.push_back(
        {commands.substr(at + 3, semicolon - at - 3), commands.substr(semicolon + 1, end - semicolon - 1)});
    // Searching on from the terminator skips the payload; without a terminator end is npos and the
    // loop stops.
    at = commands.find("\x1b_G", end);
  }
  return chunks;
}

TEST(KittyPicture, SplitsThePayloadIntoChunks) {
  // 5000 bytes make 1667 groups of three, the last one padded, so 6668 characters: 4096 in the
  // first chunk and 2572 in the second.
  std::string png(5000, '\0');
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
  const std::string commands = KittyPicture(png);
  EXPECT_EQ(commands.rfind("\x1b[1;1H", 0), 0u) << "the picture starts at the top left cell";
  const std::vector<Chunk> chunks = Chunks(commands);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].keys, "a=T,i=1,q=2,C=1,c=80,r=25,f=100,m=1");
  EXPECT_EQ(chunks[1].keys, "m=0");
  EXPECT_EQ(chunks[0].payload.size(), 4096u);
  EXPECT_EQ(chunks[0].payload + chunks[1].payload, Base64(png));
}

// 3072 / 3 * 4 is exactly 4096, so the lone chunk is full and must already carry m=0, with no
// empty chunk after it.
TEST(KittyPicture, PayloadOfExactlyOneChunk) {
  const std::vector<Chunk> chunks = Chunks(KittyPicture(std::string(3072, 'x')));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].keys, "a=T,i=1,q=2,C=1,c=80,r=25,f=100,m=0");
  EXPECT_EQ(chunks[0].payload.size(), 4096u);
}

}  // namespace
}  // namespace qx
