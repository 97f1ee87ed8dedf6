// Every way the two programs can fail, and the position its error report
// names: the report's P must lead to the source line of the dialogue step
// that failed and, where a shared routine made the failing call for that
// step, to the routine's line. The rows name those lines by what stands on
// them, so that the table holds when lines move.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "services/console.h"
#include "setup/setup_dialogue.h"
#include "shell/error_explanation.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

// A scripted keyboard that does something to the folder when the script
// reaches an F12: the programs ignore that key in a line input (and a
// menu only beeps at it), so a file can be taken away between two steps.
class ActingBackend : public HeadlessBackend {
 public:
  ActingBackend(std::string_view script, std::function<void()> atF12)
      : HeadlessBackend(script), atF12_(std::move(atF12)) {}

  std::string WaitKey() override {
    std::string key = HeadlessBackend::WaitKey();
    if (key == keys::kF12 && atF12_) atF12_();
    return key;
  }

 private:
  std::function<void()> atF12_;
};

enum class Program { kQxMain, kQxnstal };

// A source line named by its file and a text that stands on it.
struct Line {
  std::string file;
  std::string text;
};

struct Case {
  const char* name;
  Program program;
  std::optional<std::string> setupFile;  // QXDAT at the start; none: missing
  std::string keys;
  int number;
  Line step;
  std::optional<Line> call = std::nullopt;  // the shared routine's line, when one made the call
  std::function<void()> atF12 = [] { std::filesystem::remove("QXDAT"); };
};

// The setup of the usual example with one field replaced.
std::string SetupWith(int field, const std::string& value) {
  std::string fields[] = {"1", "7", "1", "14", "4", "9"};
  fields[field] = value;
  std::string file;
  for (const std::string& f : fields) file += f + "\r\n";
  return file;
}

// The text of line number of the source file name, looked up in the
// program's source folders.
std::optional<std::string> SourceLine(const std::string& name, int number) {
  for (const char* folder : {"services", "config", "platform", "shell", "fourier", "setup", "apps"}) {
    std::ifstream in(std::filesystem::path(QX_SOURCE_DIR) / folder / name);
    if (!in) continue;
    std::string text;
    for (int i = 0; i < number && std::getline(in, text); ++i) {
    }
    return in ? std::optional<std::string>(text) : std::nullopt;
  }
  return std::nullopt;
}

// Checks that place ("file.cpp:12") is a line of want.file holding want.text.
void ExpectPlace(const std::string& place, const Line& want) {
  const std::size_t colon = place.find(':');
  ASSERT_NE(colon, std::string::npos) << place;
  EXPECT_EQ(place.substr(0, colon), want.file) << place;
  const std::optional<std::string> text = SourceLine(place.substr(0, colon), std::stoi(place.substr(colon + 1)));
  ASSERT_TRUE(text) << place << " names no line of the source";
  EXPECT_NE(text->find(want.text), std::string::npos) << place << " holds: " << *text << "\nnot: " << want.text;
}

constexpr const char* kFourier = "4{ENTER}";
constexpr const char* kNstalTitle = "{ENTER}";
constexpr const char* kNstalColours = "7{ENTER}1{ENTER}14{ENTER}4{ENTER}";
const Line kOpenSetup{"setup_record.cpp", "Open('I', kSetupFileName"};
const Line kReadSetupField{"setup_record.cpp", "ReadNumberFromFile("};

TEST(ErrorPositionTest, EveryFailureNamesItsStep) {
  const std::string example = test::kExampleSetupFile;
  const std::string f = kFourier;
  const Case cases[] = {
      // Start-up and the main menu.
      {"start-up, QXDAT missing",
       Program::kQxMain,
       std::nullopt,
       "",
       53,
       {"start_up.cpp", "LoadSetupRecord("},
       kOpenSetup},
      {"start-up, QXDAT short",
       Program::kQxMain,
       "1\r\n7\r\n1\r\n14\r\n4\r\n",
       "",
       62,
       {"start_up.cpp", "LoadSetupRecord("},
       kReadSetupField},
      {"start-up, a field beyond 16 bits",
       Program::kQxMain,
       SetupWith(2, "40000"),
       "",
       6,
       {"start_up.cpp", "LoadSetupRecord("},
       kReadSetupField},
      {"start-up, a field longer than a line",
       Program::kQxMain,
       SetupWith(5, std::string(300, '0') + "9"),
       "",
       23,
       {"start_up.cpp", "LoadSetupRecord("},
       kReadSetupField},
      {"start-up, normal colour 40",
       Program::kQxMain,
       SetupWith(1, "40"),
       "",
       5,
       {"start_up.cpp", "SetNormalColours("},
       Line{"tool_conventions.cpp", "program.setup.textColor"}},
      {"main menu, emphasized colour 40",
       Program::kQxMain,
       SetupWith(3, "40"),
       "",
       5,
       {"start_up.cpp", "MenuSelector("},
       Line{"tool_conventions.cpp", "program.setup.emphColor,"}},
      {"topic 1 missing", Program::kQxMain, example, "1{ENTER}", 53, {"start_up.cpp", "RunProgram(\"TOPIC1.EXE\")"}},
      {"topic 2 missing", Program::kQxMain, example, "2{ENTER}", 53, {"start_up.cpp", "RunProgram(\"TOPIC2.EXE\")"}},
      {"topic 3 missing", Program::kQxMain, example, "3{ENTER}", 53, {"start_up.cpp", "RunProgram(name)"}},
      // Each tool's prologue reads QXDAT again.
      {"coefficients prologue",
       Program::kQxMain,
       example,
       f + "1{F12}{ENTER}",
       53,
       {"coefficients_tool.cpp", "RunTool("},
       kOpenSetup},
      {"plotter prologue",
       Program::kQxMain,
       example,
       f + "2{F12}{ENTER}",
       53,
       {"series_plotter.cpp", "RunTool("},
       kOpenSetup},
      {"gcd prologue", Program::kQxMain, example, f + "3{F12}{ENTER}", 53, {"gcd_tool.cpp", "RunTool("}, kOpenSetup},
      {"gcd prologue, QXDAT a folder",
       Program::kQxMain,
       example,
       f + "3{F12}{ENTER}",
       75,
       {"gcd_tool.cpp", "RunTool("},
       kOpenSetup,
       [] {
         std::filesystem::remove("QXDAT");
         std::filesystem::create_directory("QXDAT");
       }},
      {"rational prologue",
       Program::kQxMain,
       example,
       f + "4{F12}{ENTER}",
       53,
       {"rational_tool.cpp", "RunTool("},
       kOpenSetup},
      {"rational prologue, QXDAT short",
       Program::kQxMain,
       example,
       f + "4{F12}{ENTER}",
       62,
       {"rational_tool.cpp", "RunTool("},
       kReadSetupField,
       [] { test::TempFolder::Write("QXDAT", "1\r\n7\r\n"); }},
      // The reloads before the closing question and in the interruption handler.
      {"coefficients reload",
       Program::kQxMain,
       example,
       f + "1{ENTER}2{ENTER}1{ENTER}2{ENTER}{ENTER}{ENTER}{ENTER}n{F12}{ENTER}",
       53,
       {"coefficients_tool.cpp", "ClearAndReload("},
       kOpenSetup},
      {"rational reload",
       Program::kQxMain,
       example,
       f + "4{ENTER}0.5{ENTER}2{F12}{ENTER}",
       53,
       {"rational_tool.cpp", "ClearAndReload("},
       kOpenSetup},
      {"interruption handler reload",
       Program::kQxMain,
       example,
       f + "1{ENTER}{F12}{F1}3{ENTER}",
       53,
       {"tool_conventions.cpp", "ReloadSetup(program);"},
       kOpenSetup},
      // The scolding path in the emphasized colour + 16.
      {"coefficients scolding",
       Program::kQxMain,
       SetupWith(3, "16"),
       f + "1{ENTER}0{ENTER}",
       5,
       {"coefficients_tool.cpp", "ScoldingPath("},
       Line{"tool_conventions.cpp", "emphColor + 16"}},
      {"plotter scolding",
       Program::kQxMain,
       SetupWith(3, "16"),
       f + "2{ENTER}0{ENTER}1{ENTER}",
       5,
       {"series_plotter.cpp", "ScoldingPath("},
       Line{"tool_conventions.cpp", "emphColor + 16"}},
      // A graphics screen QXDAT names wrongly.
      {"chart on screen 3",
       Program::kQxMain,
       SetupWith(5, "3"),
       f + "1{ENTER}2{ENTER}1{ENTER}2{ENTER}{ENTER}",
       5,
       {"coefficients_tool.cpp", "ShowAmplitudeChart("},
       Line{"plot_frame.cpp", "Screen(graphicsMode"}},
      {"plot on screen 3",
       Program::kQxMain,
       SetupWith(5, "3"),
       f + "2{ENTER}0{ENTER}2{ENTER}2{ENTER}1,0{ENTER}1,0{ENTER}",
       5,
       {"series_plotter.cpp", "PlotSeries("},
       Line{"plot_frame.cpp", "Screen(graphicsMode"}},
      // Numbers typed too large for a single, or for a double.
      {"sample count 1E39",
       Program::kQxMain,
       example,
       f + "1{ENTER}1E39{ENTER}",
       6,
       {"coefficients_tool.cpp", "pass.sampleCount = console.NextNumber()"}},
      {"a sample 1E400",
       Program::kQxMain,
       example,
       f + "1{ENTER}2{ENTER}1E400{ENTER}",
       6,
       {"coefficients_tool.cpp", "pass.samples[static_cast<std::size_t>(i)] = console.NextNumber()"}},
      {"average value 1E39",
       Program::kQxMain,
       example,
       f + "2{ENTER}1E39{ENTER}",
       6,
       {"series_plotter.cpp", "series.averageValue = console.NextNumber()"}},
      {"gcd A 1E400",
       Program::kQxMain,
       example,
       f + "3{ENTER}1E400{ENTER}",
       6,
       {"gcd_tool.cpp", "ReadWholeNumber(console, \"  A = \""},
       Line{"gcd_tool.cpp", "console.NextDouble("}},
      {"gcd B 1E400",
       Program::kQxMain,
       example,
       f + "3{ENTER}12{ENTER}1E400{ENTER}",
       6,
       {"gcd_tool.cpp", "ReadWholeNumber(console, \"  B = \""},
       Line{"gcd_tool.cpp", "console.NextDouble("}},
      {"rational number 1E400",
       Program::kQxMain,
       example,
       f + "4{ENTER}1E400{ENTER}",
       6,
       {"rational_tool.cpp", "pass.number = console.NextDouble()"}},
      // Sums too large for a single.
      {"average of samples",
       Program::kQxMain,
       example,
       f + "1{ENTER}2{ENTER}3E38{ENTER}3E38{ENTER}",
       6,
       {"coefficients_tool.cpp", "sum = Single("}},
      {"plotted values",
       Program::kQxMain,
       example,
       f + "2{ENTER}3E38{ENTER}2{ENTER}2{ENTER}3E38,0{ENTER}3E38,0{ENTER}",
       6,
       {"series_plotter.cpp", "PlotSeries("},
       Line{"plot_frame.cpp", "ComputePlotValues("}},
      // QXNSTAL.
      {"screen type 99999",
       Program::kQxnstal,
       example,
       std::string(kNstalTitle) + "99999{ENTER}",
       6,
       {"setup_dialogue.cpp", "ReadAnswer(console, \"   Enter 1, 2, or 3:\""},
       Line{"setup_dialogue.cpp", "NextDouble(where"}},
      {"text colour 40000",
       Program::kQxnstal,
       example,
       std::string(kNstalTitle) + "3{ENTER}40000{ENTER}",
       6,
       {"setup_dialogue.cpp", "Normal text (0-15)"},
       Line{"setup_dialogue.cpp", "NextDouble(where"}},
      {"preview text colour 32",
       Program::kQxnstal,
       example,
       std::string(kNstalTitle) + "3{ENTER}32{ENTER}1{ENTER}14{ENTER}4{ENTER}",
       5,
       {"setup_dialogue.cpp", "Color(record.textColor, record.textBackground)"}},
      {"save over a link",
       Program::kQxnstal,
       std::nullopt,
       std::string(kNstalTitle) + "3{ENTER}" + kNstalColours + "2{F12}{ENTER}",
       75,
       {"setup_dialogue.cpp", "SaveSetupRecord("},
       Line{"setup_record.cpp", "ReplaceFile("},
       [] { std::filesystem::create_symlink("elsewhere", "QXDAT"); }},
  };
  // Different steps have different positions.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::string> positions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    if (c.setupFile) test::TempFolder::Write("QXDAT", *c.setupFile);
    ActingBackend backend(c.keys, c.atF12);
    Console console(backend);
    MainProgram program{console, {}};
    std::optional<ServiceError> failure;
    try {
      if (c.program == Program::kQxMain) {
        RunQxMain(program);
      } else {
        RunSetupDialogue(console);
      }
    } catch (const ServiceError& error) {
      failure = error;
    } catch (const ScriptExhausted&) {
    } catch (const ProgramEnd&) {
    }
    ASSERT_TRUE(failure) << "the run did not fail" << test::Dump(console.Model());
    EXPECT_EQ(failure->Number(), c.number);
    EXPECT_TRUE(backend.ScriptDone()) << "it failed at the last key" << test::Dump(console.Model());
    const std::string position = failure->Position();
    EXPECT_EQ(std::string(failure->what()), "Error " + std::to_string(c.number) + " at pgm-ctr: " + position);
    const std::size_t slash = position.find('/');
    ExpectPlace(position.substr(0, slash), c.step);
    if (c.call) {
      ASSERT_NE(slash, std::string::npos) << position << " names no shared routine's line";
      ExpectPlace(position.substr(slash + 1), *c.call);
    } else {
      EXPECT_EQ(slash, std::string::npos) << position << ": the step made the call itself";
    }
    const auto key = std::make_tuple(c.step.file, c.step.text, c.call ? c.call->file : "", c.call ? c.call->text : "");
    for (const auto& [other, otherPosition] : positions) {
      if (other != key) {
        EXPECT_NE(otherPosition, position) << "two steps share the position";
      }
    }
    positions.emplace(key, position);
  }
}

}  // namespace
}  // namespace qx
