// The pure parts of the server's gate: messages from the page, the token,
// the origin and the names of kept screens.
#include "web/server/access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web/server/client_message.h"
#include "web/server/kept_files.h"

namespace qx::web {
namespace {

// The first byte tells the kind of frame: k carries the bytes of keys, s a cell's width and height
// in pixels. A frame is taken whole or not at all, so a missing number, a third one, a space or a
// sign refuses it.
TEST(ClientMessage, KeysAndCellSizesAreTakenAndEverythingElseRefused) {
  struct Case {
    std::string frame;
    // nullopt stands for a refused frame, so one comparison checks both the refusal and the value
    // taken.
    std::optional<ClientMessage> expected;
  };
  // Limits are tested from both sides: key text of kMaxKeyTextBytes passes and one byte more
  // fails, widths 4 and 64 pass while 3 and 65 fail, height 128 passes and 129 fails. The NUL key
  // needs the string constructor with a length; from a plain literal the frame would end at the
  // NUL and be the refused "k".
  const std::vector<Case> cases = {
      {"k4", KeyText{"4"}},
      {"k\x1b[B", KeyText{"\x1b[B"}},
      {std::string("k\0", 2), KeyText{std::string("\0", 1)}},
      {"k" + std::string(kMaxKeyTextBytes, 'x'), KeyText{std::string(kMaxKeyTextBytes, 'x')}},
      {"k" + std::string(kMaxKeyTextBytes + 1, 'x'), std::nullopt},
      {"k", std::nullopt},
      {"s9,17", CellSize{9, 17}},
      {"s4,6", CellSize{4, 6}},
      {"s64,128", CellSize{64, 128}},
      {"s3,17", std::nullopt},
      {"s9,129", std::nullopt},
      {"s65,20", std::nullopt},
      {"s99999,99999", std::nullopt},
      {"s-9,17", std::nullopt},
      {"s9,", std::nullopt},
      {"s,17", std::nullopt},
      {"s9;17", std::nullopt},
      {"s9,17,3", std::nullopt},
      {"s 9,17", std::nullopt},
      {"", std::nullopt},
      {"x/bin/sh", std::nullopt},
      {"K4", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseClientMessage(c.frame), c.expected) << "frame \"" << c.frame << "\"";
  }
}

// A text counts as an answer only if it consists of complete answers from end to end. Two answers
// in a row still count, but a typed 4 before or after one, or a missing final byte or terminator,
// makes the whole text keys.
TEST(ClientMessage, TheTerminalsAnswersAreToldFromTypedKeys) {
  struct Case {
    std::string text;
    bool answer;
  };
  // Some keys also send ESC [ with numbers, as in ESC [15~ and ESC [1;5P, so digits alone cannot
  // mark an answer; the final byte and the marks before it have to decide.
  const std::vector<Case> cases = {
      {"\x1b[?62;4;9;22c", true},
      {"\x1b[6;18;9t", true},
      {"\x1b[4;450;720t\x1b[6;18;9t", true},
      {"\x1b[?2;0;720;450S", true},
      {"\x1b[?2026;2$y", true},
      {"\x1b_Gi=31;OK\x1b\\", true},
      {"\x1b]11;rgb:0000/0000/0000\a", true},
      {"\x1bP>|xterm.js\x1b\\", true},
      // Keys, and keys beside an answer.
      {"4", false},
      {"\r", false},
      {"\x1b", false},
      {"\x1b[A", false},
      {"\x1bOP", false},
      {"\x1b[15~", false},
      {"\x1b[1;5P", false},
      {"\x1b[c", false},
      {"\x1b[?62;4c4", false},
      {"4\x1b[6;18;9t", false},
      {"\x1b[6;18;9", false},
      {"\x1b_Gi=31;OK", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTerminalAnswer(c.text), c.answer) << "\"" << c.text.substr(1) << "\"";
}

TEST(Secret, IsFreshHexEachTime) {
  const std::string first = NewSecret();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_NE(first, NewSecret());
}

TEST(Secret, OnlyTheWholeSecretMatches) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(SameSecret(secret, secret));
  // The wrong values are nothing, one digit short, one too many, the first digit changed, the last
  // digit changed, and another value of the right length. A comparison that stopped at the shorter
  // length would let the 31-digit one pass.
  for (const std::string& wrong : {std::string(), secret.substr(0, 31), secret + "0", "1" + secret.substr(1),
                                   secret.substr(0, 31) + "0", std::string(32, '0')}) {
    EXPECT_FALSE(SameSecret(wrong, secret)) << wrong;
  }
  // Plain equality would say true here, so emptiness has to be refused on its own.
  EXPECT_FALSE(SameSecret("", "")) << "an empty secret opens nothing";
}

TEST(Query, FindsANamedValueAndNothingElse) {
  EXPECT_EQ(QueryValue("/?token=abc", "token"), "abc");
  EXPECT_EQ(QueryValue("/kept/QX-0001.png?session=s1&token=t2", "token"), "t2");
  EXPECT_EQ(QueryValue("/kept/QX-0001.png?session=s1&token=t2", "session"), "s1");
  // The name must match whole, so xtoken is passed over. A name with nothing after its equals sign
  // gives an empty value, which differs from the nullopt of an absent name.
  EXPECT_EQ(QueryValue("/?xtoken=abc&token=", "token"), "");
  EXPECT_EQ(QueryValue("/?xtoken=abc", "token"), std::nullopt);
  // Without a question mark there is no query, even if the path itself looks like a name and
  // value.
  EXPECT_EQ(QueryValue("/token=abc", "token"), std::nullopt);
  EXPECT_EQ(TargetPath("/kept/QX-0001.png?token=t"), "/kept/QX-0001.png");
  EXPECT_EQ(TargetPath("/"), "/");
}

TEST(Origin, OnlyThePagesOwnHostOverEitherSchemeOrAPublicOrigin) {
  const std::vector<std::string> publicOrigins = {"https://qx.school.example"};
  struct Case {
    std::string origin;
    std::string host;
    bool own;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://lab-7:8080", "lab-7:8080", true},
      {"https://qx.school.example", "qx.school.example", true},  // through an HTTPS proxy
      {"https://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"https://qx.school.example", "10.0.0.5:8080", true},  // a proxy that changes the Host
      {"http://qx.school.example", "10.0.0.5:8080", false},
      {"https://qx.school.example:8443", "10.0.0.5:8080", false},
      {"https://qx.school.example.evil.example", "10.0.0.5:8080", false},
      {"http://evil.example", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
      {"ftp://127.0.0.1:8080", "127.0.0.1:8080", false},
      {"https//127.0.0.1:8080", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
      {"http://127.0.0.1:808", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"", "127.0.0.1:8080", false},
      {"http://", "", false},
      {"https://", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginIsOwn(c.origin, c.host, publicOrigins), c.own) << c.origin << " for the host " << c.host;
  }
  // The empty origin does stand in this list, so a bare search of it would admit the request.
  EXPECT_FALSE(OriginIsOwn("", "", {""})) << "an empty public origin opens nothing";
}

TEST(Origin, APublicOriginIsWrittenAsABrowserWritesIt) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  // The host is put in lower case and a single closing slash dropped, while a port and the
  // brackets of an IPv6 address stay. A path or query is refused rather than cut off, since a
  // browser's Origin header holds only scheme, host and port.
  const std::vector<Case> cases = {
      {"https://qx.school.example", "https://qx.school.example"},
      {"https://QX.School.Example/", "https://qx.school.example"},
      {"http://lab-7:8080", "http://lab-7:8080"},
      {"https://[2001:db8::1]:8443", "https://[2001:db8::1]:8443"},
      {"https://qx.school.example/qx", std::nullopt},
      {"https://qx.school.example/?token=x", std::nullopt},
      {"qx.school.example", std::nullopt},
      {"ftp://qx.school.example", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PublicOrigin(c.url), c.origin) << c.url;
}

TEST(KeptFiles, NamesFollowTheOnePatternAndEachEndingHasItsType) {
  const std::pair<const char*, std::string_view> good[] = {{"QX-0001.png", "image/png"},
                                                           {"QX-9999.txt", "text/plain; charset=utf-8"},
                                                           {"QX-0000.png", "image/png"},
                                                           {"QX-0002.wav", "audio/wav"},
                                                           {"QX-0002.csv", "text/csv; charset=utf-8"}};
  for (const auto& [name, type] : good) {
    EXPECT_TRUE(IsKeptFileName(name)) << name;
    EXPECT_EQ(KeptFileType(name), type) << name;
  }
  // Nearly every name here breaks the pattern in one place: the number of digits, the case of a
  // letter, the ending, or something before or after an otherwise good name.
  for (const char* bad : {"QXDAT", "QX-001.png", "QX-00001.png", "qx-0001.png", "QX-0001.PNG", "QX-0001.png/",
                          "../QX-0001.png", "QX-0001.pngx", "QX-00a1.txt", "QX-0001.jpg", "", "QX-0001",
                          "QX-0001.WAV", "QX-0001.wave", "QX-0001.csv.tmp"}) {
    EXPECT_FALSE(IsKeptFileName(bad)) << bad;
  }
}

TEST(KeptFiles, ListAndReadOnlyRegularKeptFiles) {
  namespace fs = std::filesystem;
  // The random part keeps runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("qx-kept-test-" + NewSecret());
  fs::create_directories(folder / "QX-0003.png");  // a folder with a kept name is not a kept file
  // Each unnamed stream closes at the end of its statement, so the bytes are in the file before
  // the folder is listed.
  std::ofstream(folder / "QX-0001.png") << "picture";
  std::ofstream(folder / "QX-0001.txt") << "text";
  std::ofstream(folder / "QXDAT") << "1\r\n";
  // The link's target exists and is a regular file, so a check that looked through the link would
  // wrongly list it.
  fs::create_symlink(folder / "QXDAT", folder / "QX-0002.txt");  // a link is never followed
  // Vectors compare in order, so the list must also come sorted by name.
  EXPECT_EQ(ListKeptFiles(folder), (std::vector<std::string>{"QX-0001.png", "QX-0001.txt"}));
  EXPECT_EQ(ReadKeptFile(folder, "QX-0001.png"), "picture");
  EXPECT_EQ(ReadKeptFile(folder, "QX-0002.txt"), std::nullopt);
  EXPECT_EQ(ReadKeptFile(folder, "QX-0003.png"), std::nullopt);
  // QXDAT is a regular file in the folder; its name alone refuses it.
  EXPECT_EQ(ReadKeptFile(folder, "QXDAT"), std::nullopt);
  EXPECT_EQ(ReadKeptFile(folder, "QX-0009.png"), std::nullopt);

  // The tally names each kept file once and counts what it holds now: a
  // file written again counts its new size only; links, folders and other
  // names count nothing.
  KeptFileTally tally;
  EXPECT_TRUE(tally.Note(folder, "QX-0001.png"));
  // True means a kept file named for the first time; false covers both a repeat and a name that is
  // not a kept file.
  EXPECT_FALSE(tally.Note(folder, "QX-0001.png"));
  EXPECT_TRUE(tally.Note(folder, "QX-0001.txt"));
  for (const char* other : {"QX-0002.txt", "QX-0003.png", "QXDAT", "QX-0009.png"}) {
    EXPECT_FALSE(tally.Note(folder, other)) << other;
  }
  // 7 bytes of "picture" and 4 of "text".
  EXPECT_EQ(tally.Bytes(), 11u);
  // Opening the stream empties the file first, leaving 3 bytes; with the 4 of the text that makes
  // 7, where adding the new size to the old total would give 14.
  std::ofstream(folder / "QX-0001.png") << "pic";
  EXPECT_FALSE(tally.Note(folder, "QX-0001.png"));
  EXPECT_EQ(tally.Bytes(), 7u);
  // Failed EXPECTs do not end the test, so the folder is removed after them too.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qx::web
