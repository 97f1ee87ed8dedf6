// JSON text of the answers kept as data: strings escaped and kept valid
// UTF-8, numbers with the digits that read back exactly, fields in order,
// and the runs of a session with how each ended.
#include "services/json_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "services/result_log.h"

namespace qx {
namespace {

TEST(JsonTextTest, StringsAreEscapedAndValidUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  } const cases[] = {
      {"plain", "QXDAT was not found", "\"QXDAT was not found\""},
      {"quote and backslash", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
      {"control characters", "1\n2\t\x1b\x7f", "\"1\\u000a2\\u0009\\u001b\\u007f\""},
      {"UTF-8 kept", "/home/\xc3\xa9l\xc3\xa8ve \xe2\x82\xac", "\"/home/\xc3\xa9l\xc3\xa8ve \xe2\x82\xac\""},
      {"a lone byte replaced", "a\x82z", "\"a\xef\xbf\xbdz\""},
      {"a character cut short", "\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.name;
}

TEST(JsonTextTest, NumbersReadBackAsTheValuesHeld) {
  for (const float single : {0.05f, 1.2071068f, 9e-4f, -0.14159f, 16777216.0f, 3.4028235e38f, 1e-45f}) {
    // The object reads {"x":0.05}: five characters stand before the digits and one after, so a
    // text of 10 leaves 10 - 6 = 4 digits.
    const std::string text = JsonObject().Single("x", single).ToString();
    const std::string digits = text.substr(5, text.size() - 6);
    // std::from_chars leaves its target alone when it fails, so an unreadable text leaves 0 here,
    // which equals none of the values tried.
    float back = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), back);
    EXPECT_EQ(back, single) << text;
  }
  for (const double value : {0.1, 3.14159, 3.1415929203539825, 355.0, 1e300}) {
    const std::string digits = DoubleText(value);
    double back = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), back);
    EXPECT_EQ(back, value) << digits;
  }
  // A single must not be widened before it is written: 0.05f as a double would read
  // 0.05000000074505806.
  EXPECT_EQ(JsonObject().Single("a", 0.05f).Double("b", 0.05).Whole("n", -3).Yes("y", true).ToString(),
            "{\"a\":0.05,\"b\":0.05,\"n\":-3,\"y\":true}");
  EXPECT_EQ(JsonObject()
                .Singles("s", {1, -1, 0.5f})
                .Objects("o", {JsonObject().Whole("k", 1), JsonObject()})
                .Object("e", JsonObject())
                .ToString(),
            "{\"s\":[1,-1,0.5],\"o\":[{\"k\":1},{}],\"e\":{}}");
  EXPECT_EQ(JsonObject::Ignoring().Single("a", 1).Text("t", "x").ToString(), "{}");
}

// Fields go to the run that is open. The outcome passed to RunsJson is given only to a run still
// open at that moment, here the plotter; gcd keeps the outcome it ended with.
TEST(ResultLogTest, RunsInOrderWithHowEachEnded) {
  ResultLog unkept;
  unkept.BeginRun("gcd");
  unkept.Typed().Single("A", 12);
  EXPECT_EQ(unkept.RunsJson(run_outcome::kUnfinished), "[]") << "a terminal session keeps nothing";

  ResultLog log;
  log.Keep();
  log.Typed().Single("A", 1);  // no run open: dropped
  log.BeginRun("gcd");
  log.Typed().Single("A", 12).Single("B", 18);
  log.Answered().Single("GCD", 6);
  log.EndRun(run_outcome::kAnswered);
  log.Answered().Single("late", 1);  // the run has ended: dropped
  log.BeginRun("rational");
  log.BeginRun("plotter");  // the rational run was left unfinished
  log.Typed().Single("average", 0.5f);
  EXPECT_EQ(log.RunsJson(run_outcome::kError),
            "[{\"tool\":\"gcd\",\"typed\":{\"A\":12,\"B\":18},\"answered\":{\"GCD\":6},\"outcome\":\"answered\"},"
            "{\"tool\":\"rational\",\"typed\":{},\"answered\":{},\"outcome\":\"unfinished\"},"
            "{\"tool\":\"plotter\",\"typed\":{\"average\":0.5},\"answered\":{},\"outcome\":\"error\"}]");
}

}  // namespace
}  // namespace qx
