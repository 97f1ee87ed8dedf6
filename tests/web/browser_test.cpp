// QX in a real browser: headless Chromium loads the page from qx-web, sees
// the main menu, takes a paste of non-ASCII text longer than one message,
// types its way to a plot and finds the sixel picture in the plot's own
// colours (those of the same plot on the headless console), keeps the
// screen with Ctrl-P, finds the plot's sound in an audio element that plays
// it and its numbers beside it, downloads a kept file, the kept picture
// and the keys of the session, which replay to the same picture and
// numbers, and goes on to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "support/results_check.h"
#include "web/server/session_folder.h"
#include "web/web_client.h"

namespace qx::web::test {
namespace {

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A paste of characters of two, three and four UTF-8 bytes, many times
// more than one message may carry: the page cuts it between characters,
// and QXMAIN takes each one whole. The PC's é and its shade ░ are taken
// and shown; € and an emoji, which the PC lacks, ring the bell each and
// are not taken (a character cut in two would be lost with a bell too).
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
const std::string kPaste =
    Repeated("\u00e9", 30) + Repeated("\u2591", 10) + Repeated("\u20ac", 10) + Repeated("\U0001F600", 5);
const std::string kPasteShown = "What is the average value of f(t)? " + Repeated("\u00e9", 30) + Repeated("\u2591", 10);
constexpr int kPasteBells = 15;

// STEPS for the browser half; the step that waits for PASTEAT pastes PASTE first.
std::string JsonSteps(const std::vector<Step>& steps, const std::string& pasteAt = "", const std::string& paste = "") {
  std::string out = "[";
  for (const Step& step : steps) {
    out += (out.size() > 1 ? "," : "") + std::string("{\"waitFor\":") + JsonText(step.waitFor) +
           ",\"keys\":" + JsonText(step.keys);
    if (!pasteAt.empty() && step.waitFor == pasteAt) {
      out += ",\"paste\":" + JsonText(paste) + ",\"pasteShows\":" + JsonText(kPasteShown) +
             ",\"pasteBells\":" + std::to_string(kPasteBells);
    }
    out += "}";
  }
  return out + "]";
}

// Each line the browser half (SCRIPT in tests/web) printed, by its first word.
std::map<std::string, std::string> RunBrowserCheck(const std::string& arguments, std::string& all,
                                                   const std::string& script = "browser_check.cjs") {
  std::map<std::string, std::string> facts;
  const std::string command = "node " QX_SOURCE_DIR "/tests/web/" + script + " '" + arguments + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[4096];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    all += line;
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t space = text.find(' ');
    facts[text.substr(0, space)] = space == std::string::npos ? "" : text.substr(space + 1);
  }
  if (pipe != nullptr) ::pclose(pipe);
  return facts;
}

// Where the screenshot of the plot goes: the folder QX_PICTURES_DIR names,
// as for the other pictures of the tests, or else one removed afterwards.
std::filesystem::path PicturesFolder(const std::filesystem::path& otherwise) {
  const char* folder = std::getenv("QX_PICTURES_DIR");
  return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : otherwise;
}

class BrowserTest : public qx::test::FourierToolTest {};

TEST_F(BrowserTest, ThePageShowsTheMenuTakesKeysAndDrawsThePlotInItsColours) {
  if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
  if (!std::filesystem::exists(QX_WEB_NODE_MODULES "/puppeteer-core"))
    GTEST_SKIP() << "puppeteer-core is not installed";

  // The same plot on the headless console: the colours it draws with.
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}1{ENTER}1,0{ENTER}0.5,90{ENTER}").outcome,
            qx::test::Outcome::kWaitingForKey);
  const Framebuffer& framebuffer = Screen().framebuffer;
  ASSERT_TRUE(framebuffer.Whole());
  std::vector<double> expectedShare(16, 0.0);
  for (std::uint8_t pixel : framebuffer.pixels) expectedShare[pixel] += 1.0 / framebuffer.pixels.size();
  const auto& palette = PaletteOfMode(Screen().mode);

  ServerProcess server;
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const auto downloads = std::filesystem::temp_directory_path() / ("qx-web-downloads-" + std::to_string(::getpid()));
  std::filesystem::create_directories(downloads);
  std::string paletteJson = "[";
  for (const Rgb& colour : palette) {
    paletteJson += (paletteJson.size() > 1 ? ",[" : "[") + std::to_string(colour.r) + "," + std::to_string(colour.g) +
                   "," + std::to_string(colour.b) + "]";
  }
  paletteJson += "]";
  std::string sessionRoot;
  for (const auto& entry : std::filesystem::directory_iterator(server.Root())) sessionRoot = entry.path().string();
  const std::string arguments =
      "{\"url\":" + JsonText("http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=" + server.Token()) +
      ",\"nodeModules\":" + JsonText(QX_WEB_NODE_MODULES) + ",\"palette\":" + paletteJson +
      ",\"steps\":" + JsonSteps(kToThePlot, "What is the average value of f(t)?", kPaste) +
      ",\"endSteps\":" + JsonSteps(kFromThePlotToTheEnd) + ",\"sessionRoot\":" + JsonText(sessionRoot) +
      ",\"downloads\":" + JsonText(downloads.string()) +
      ",\"screenshot\":" + JsonText((PicturesFolder(downloads) / "qx-web-plot.png").string()) + "}";
  std::string transcript;
  auto facts = RunBrowserCheck(arguments, transcript);
  ASSERT_EQ(facts.count("failed"), 0u) << transcript;

  EXPECT_EQ(facts["menu"], "shown") << transcript;
  EXPECT_EQ(facts["focus"], "terminal") << transcript;
  EXPECT_EQ(facts["pasted"], "shown with " + std::to_string(kPasteBells) + " bells") << transcript;

  // Every colour of the plot is in the picture, in about its share of the
  // pixels (the picture is scaled to the cells, so lines grow a little),
  // and nothing else is: no colour is blurred or mixed.
  std::istringstream counts(facts["counts"]);
  std::vector<double> shownShare(16, 0.0);
  const double total = std::stod(facts["total"]);
  for (double& share : shownShare) {
    double count = 0;
    counts >> count;
    share = count / total;
  }
  for (int colour = 0; colour < 16; ++colour) {
    if (expectedShare[colour] > 0.001) {
      EXPECT_GT(shownShare[colour], expectedShare[colour] / 3) << "colour " << colour << "\n" << transcript;
      EXPECT_LT(shownShare[colour], expectedShare[colour] * 3) << "colour " << colour << "\n" << transcript;
    } else {
      EXPECT_LT(shownShare[colour], 0.001) << "colour " << colour << " is not in the plot\n" << transcript;
    }
  }
  EXPECT_LT(std::stod(facts["other"]) / total, 0.01) << transcript;

  // The plot's sound plays in the page, its numbers are offered beside it.
  EXPECT_EQ(facts["sound"], "RIFF 2.00 audio/wav") << transcript;
  EXPECT_EQ(facts["numbers"], "n,t,degrees,f(t) text/csv; charset=utf-8") << transcript;

  std::istringstream download(facts["downloaded"]);
  std::string name;
  long size = -1;
  download >> name >> size;
  EXPECT_TRUE(name.starts_with("QX-")) << transcript;
  EXPECT_GT(size, 0) << transcript;
  EXPECT_EQ(facts["status"], "QX has ended. Reload the page to start QX again.") << transcript;
  EXPECT_EQ(facts["policy"], "kept") << "the page did what its Content-Security-Policy refuses\n" << transcript;
  std::cout << transcript;

  // The keys handed in from the page, replayed from the QXDAT every session
  // starts with, keep the plot the page kept, picture and numbers alike.
  EXPECT_TRUE(facts["keys"].starts_with("session.keys ")) << transcript;
  EXPECT_TRUE(facts["picture"].starts_with("QX-0001.png ")) << transcript;
  std::ofstream(downloads / "QXDAT", std::ios::binary) << kDefaultSetup;
  const std::string replay = "cd '" + downloads.string() + "' && " QX_BIN_DIR
                             "/QXMAIN --script session.keys --out replay >/dev/null";
  ASSERT_EQ(std::system(replay.c_str()), 0) << transcript;
  for (const char* kept : {"QX-0001.png", "QX-0001.csv"}) {
    auto read = [](const std::filesystem::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string downloaded = read(downloads / kept);
    EXPECT_FALSE(downloaded.empty()) << kept;
    EXPECT_TRUE(downloaded == read(downloads / "replay" / kept)) << kept << "\n" << read(downloads / "session.keys");
  }
  EXPECT_EQ(qx::test::ResultsProblemsUnder(downloads / "replay"), "");

  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(server.LeftBehind().empty());
  std::filesystem::remove_all(downloads);
}

// With the "Screen reader" switch on (reached by the keyboard, and
// remembered over a reload), the page's accessibility tree holds the
// screen's rows, the selected menu item is announced in its live region,
// and the plot arrives as its description.
TEST(ScreenReaderPage, TheSwitchBringsTheRowsTheSelectedItemAndTheDescriptionToTheTree) {
  if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
  if (!std::filesystem::exists(QX_WEB_NODE_MODULES "/puppeteer-core"))
    GTEST_SKIP() << "puppeteer-core is not installed";
  ServerProcess server;
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string arguments =
      "{\"url\":" + JsonText("http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=" + server.Token()) +
      ",\"nodeModules\":" + JsonText(QX_WEB_NODE_MODULES) + ",\"steps\":" + JsonSteps(kToThePlot) + "}";
  std::string transcript;
  auto facts = RunBrowserCheck(arguments, transcript, "reader_check.cjs");
  ASSERT_EQ(facts.count("failed"), 0u) << transcript;
  EXPECT_EQ(facts["lang"], "en") << transcript;
  EXPECT_EQ(facts["title"], "QX - Circuit and Systems Design") << transcript;
  EXPECT_EQ(facts["switch"], "switch false") << transcript;
  EXPECT_EQ(facts["tab-reaches"], "screen-reader") << transcript;
  EXPECT_EQ(facts["remembered"], "on") << transcript;
  EXPECT_EQ(facts["switch-after-reload"], "true") << transcript;
  EXPECT_EQ(facts["terminal-reader-mode"], "true") << transcript;
  EXPECT_EQ(facts["rows-in-tree"], "yes") << transcript;
  EXPECT_EQ(facts["selected-announced"], "yes") << transcript;
  EXPECT_EQ(facts["description-in-tree"], "yes") << transcript;
  EXPECT_EQ(facts["description-announced"], "yes") << transcript;
  EXPECT_EQ(facts["live-region"], "polite") << transcript;
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace qx::web::test
