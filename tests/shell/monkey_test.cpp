// A random keyboard on the whole of QXMAIN: thousands of keys from a seeded
// generator (digits, letters, ENTER, Esc, F1, arrows, Backspace, control
// characters, long lines, numbers far out of range), typed into the
// headless console, with the program started again whenever it ends or
// starts a topic program. Whatever is typed, the program must keep its
// contract with the screen (25x80 cells, colours and modes it can show, a
// framebuffer of its mode's size), take a key again within a bounded
// number of steps, and end only by itself, by a topic program or with an
// error report of a known number.
//
// A failure names its seed. Replay it with
//   QX_MONKEY_SEED=<seed> test_shell --gtest_filter='Monkey*'
// (QX_MONKEY_KEYS sets the number of keys, 3000 when not given).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "services/graphics.h"
#include "services/run_on_console.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::Dump;
using test::TempFolder;

// Thrown by the keyboard when its keys are used up, and by the program
// starter in place of replacing the process.
struct KeysUsedUp {};
struct TopicStarted {};

// A screen step may poll the keyboard and show the screen this often
// before it must wait for a key again; more means the program is stuck.
constexpr int kStepsPerKey = 200000;

// The error numbers a keyboard can bring about: an answer too large or
// illegal for where it goes, a topic program that is not there.
const std::set<int> kKnownErrors = {5, 6, 9, 11, 53};

// The keyboard: a seeded generator of PC keys, checking the screen on
// every present and counting the steps between keys.
class MonkeyKeyboard : public HeadlessBackend {
 public:
  MonkeyKeyboard(unsigned seed, int keyCount) : random_(seed), keysLeft_(keyCount) {}

  void Present(const ScreenModel& model) override {
    HeadlessBackend::Present(model);
    CountStep();
    CheckContract(model);
  }
  std::string PollKey() override {
    CountStep();
    // Now and then a key typed while the program computes or draws.
    if (keysLeft_ > 0 && std::uniform_int_distribution<int>(0, 199)(random_) == 0) return TakeKey();
    return "";
  }
  std::string WaitKey() override {
    if (keysLeft_ <= 0) throw KeysUsedUp{};
    return TakeKey();
  }
  // The last keys, oldest first, for a failure message.
  std::string Recent() const {
    std::ostringstream out;
    for (const std::string& key : recent_) {
      for (unsigned char ch : key) out << (ch >= 0x20 && ch < 0x7f ? std::string(1, ch) : "\\x" + Hex(ch));
      out << ' ';
    }
    return out.str();
  }

 private:
  static std::string Hex(unsigned char ch) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[ch >> 4], kDigits[ch & 15]};
  }

  void CountStep() {
    if (++stepsSinceKey_ > kStepsPerKey) {
      ADD_FAILURE() << "no key taken for " << kStepsPerKey << " steps; last keys: " << Recent();
      throw KeysUsedUp{};
    }
  }

  std::string TakeKey() {
    if (pending_.empty()) Generate();
    std::string key = pending_.front();
    pending_.erase(pending_.begin());
    --keysLeft_;
    stepsSinceKey_ = 0;
    recent_.push_back(key);
    if (recent_.size() > 40) recent_.erase(recent_.begin());
    return key;
  }

  void Type(const std::string& text) {
    for (char ch : text) pending_.emplace_back(1, ch);
  }

  // One key or a burst of them, the kinds weighted so that the dialogues
  // are answered often enough to get deep into the tools.
  void Generate() {
    static const std::vector<std::string> kNumbers = {
        "0",     "1",      "2",      "3",      "4",      "5",     "8",     "10",     "-1",    "2.5",
        "1e400", "-1e400", "1e-400", "3.4e38", "1e38",   "32767", "32768", "-32769", "99999", "1E+20",
        ".",     "-",      "1,2,3",  "7D+3",   "0.0001", "1e10",  "y",     "n",      "Y",     "1e-45"};
    static const std::vector<std::string> kSpecial = {
        keys::kUp,       keys::kDown,      keys::kLeft,         keys::kRight,  keys::kHome,
        keys::kEnd,      keys::kDelete,    keys::kF1,           keys::kF11,    keys::kF12,
        keys::kEscape,   keys::kBackspace, keys::kInsert,       keys::kPageUp, keys::kPageDown,
        keys::kShiftTab, keys::kCtrlP,     "\x06" /* Ctrl-F */, "\t"};
    const int kind = std::uniform_int_distribution<int>(0, 99)(random_);
    // Most keys on a menu go into the Fourier analysis tools, where the
    // answers are; the rest try the other ways out.
    if (kind < 85 && OnScreen(LastPresented(), "MAIN MENU")) {
      pending_ = {"4", keys::kEnter};
      return;
    }
    if (kind < 85 && OnScreen(LastPresented(), "4. FOURIER ANALYSIS")) {
      pending_ = {std::string(1, static_cast<char>(std::uniform_int_distribution<int>('1', '4')(random_))),
                  keys::kEnter};
      return;
    }
    auto pick = [this](const std::vector<std::string>& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    };
    if (kind < 30) {
      pending_.push_back(keys::kEnter);
    } else if (kind < 55) {
      Type(pick(kNumbers));
      pending_.push_back(keys::kEnter);
    } else if (kind < 70) {
      pending_.emplace_back(1, static_cast<char>(std::uniform_int_distribution<int>('0', '9')(random_)));
    } else if (kind < 78) {
      pending_.emplace_back(1, static_cast<char>(std::uniform_int_distribution<int>(' ', '~')(random_)));
    } else if (kind < 93) {
      pending_.push_back(pick(kSpecial));
    } else if (kind < 97) {
      // A control character without a meaning, or one with (ENTER is 13).
      pending_.emplace_back(1, static_cast<char>(std::uniform_int_distribution<int>(1, 31)(random_)));
    } else {
      // A line longer than a line input takes.
      Type(std::string(std::uniform_int_distribution<std::size_t>(250, 400)(random_), '9'));
      pending_.push_back(keys::kEnter);
    }
  }

  static bool OnScreen(const ScreenModel& model, std::string_view text) {
    for (int row = 1; row <= kRows; ++row) {
      if (model.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  static void CheckContract(const ScreenModel& model) {
    ASSERT_TRUE(model.mode == 0 || model.mode == 2 || model.mode == 8 || model.mode == 9) << model.mode;
    ASSERT_TRUE(model.cursorRow >= 1 && model.cursorRow <= kRows) << model.cursorRow;
    ASSERT_TRUE(model.cursorCol >= 1 && model.cursorCol <= kCols + 1) << model.cursorCol;
    for (const Cell& cell : model.cells) {
      ASSERT_TRUE(cell.fg <= 31 && cell.bg <= 7) << int{cell.fg} << " on " << int{cell.bg} << Dump(model);
    }
    if (model.mode == 0) return;
    const ModeSize size = SizeOfMode(model.mode);
    const Framebuffer& fb = model.framebuffer;
    ASSERT_TRUE(fb.widthPx == size.widthPx && fb.heightPx == size.heightPx && fb.Whole()) << model.mode;
    Framebuffer scratch;
    Graphics graphics;
    graphics.Reset(scratch, model.mode);
    for (std::uint8_t pixel : fb.pixels) ASSERT_LE(pixel, graphics.DefaultColour()) << "mode " << model.mode;
  }

  std::mt19937 random_;
  int keysLeft_;
  int stepsSinceKey_ = 0;
  std::vector<std::string> pending_;
  std::vector<std::string> recent_;
};

// The error number of the report on the screen, 0 when there is none.
int ReportedError(const ScreenModel& model) {
  for (int row = kRows; row >= 1; --row) {
    const std::string text = model.RowText(row);
    if (text.starts_with("Error ")) return std::atoi(text.c_str() + 6);
  }
  return 0;
}

int FromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

void RunMonkey(unsigned seed, int keyCount) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: QX_MONKEY_SEED=" + std::to_string(seed) +
               " test_shell --gtest_filter='Monkey*')");
  TempFolder folder;
  // Each seed its own graphics screen; two topic programs are there to be
  // started, the other two are missing.
  constexpr int kModes[] = {2, 8, 9};
  TempFolder::Write("QXDAT", test::ExampleSetupFile(kModes[seed % 3]));
  for (const char* name : {"TOPIC1.EXE", "TOPIC2.EXE"}) {
    TempFolder::Write(name, "#!/bin/sh\n");
    ::chmod(name, 0755);
  }
  MonkeyKeyboard keyboard(seed, keyCount);
  int runs = 0;
  for (;;) {
    ++runs;
    Console console(keyboard);
    console.SetProgramStarter([](const std::string&, const std::string&) { throw TopicStarted{}; });
    MainProgram program{console, {}};
    int status = 0;
    try {
      status = RunOnConsole(console, [&program] { RunQxMain(program); });
    } catch (const TopicStarted&) {
      continue;
    } catch (const KeysUsedUp&) {
      break;
    }
    ASSERT_NE(status, 2) << "the program stopped on a fault; last keys: " << keyboard.Recent() << Dump(console.Model());
    if (status == 1) {
      const int number = ReportedError(console.Model());
      ASSERT_TRUE(kKnownErrors.count(number))
          << "error " << number << "; last keys: " << keyboard.Recent() << Dump(console.Model());
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(runs, 0);
}

TEST(Monkey, RandomKeysNeverBreakQxMain) {
  const int keyCount = FromEnvironment("QX_MONKEY_KEYS", 3000);
  if (const int seed = FromEnvironment("QX_MONKEY_SEED", 0); seed != 0) {
    RunMonkey(static_cast<unsigned>(seed), keyCount);
    return;
  }
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    RunMonkey(seed, keyCount);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qx
