// The greatest-common-divisor tool through the headless console: every
// line of the dialogue for the worked pairs, the refusals and the units
// (the closing question is tested with those of the other tools).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fourier/fourier_tools.h"
#include "fourier_tool_fixture.h"
#include "support/case_name.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

// Twelve rows, so the first question lands on row 13. The tests that check the screen from row 1
// copy this list and append the dialogue that follows, so adding or dropping a row here moves
// every row they expect after it. The refusals print the next-to-last row and the blank after it
// again before they ask for A.
const std::vector<std::string> kIntroduction = {
    std::string(20, ' ') + "GREATEST COMMON DIVISOR OF TWO NUMBERS",
    "",
    "",
    "     You will be asked for two integers, A and B.  This program will",
    "  find the largest integer that divides both of them (e.g., if these",
    "  integers are the frequencies of two terms in a Fourier series, the",
    "  result (GCD) is the frequency of the fundamental term.)  If A and B",
    "  are Fourier component frequencies, you will be asked whether their",
    "  units are Hz or rad/sec.  Then the period of the overall waveform will",
    "  be computed.",
    "                (Please enter only positive integers.)",
    "",
};
// Two leading spaces and 64 characters of text fill columns 1 to 66, and the cursor then waits in
// column 67, which the first worked case checks.
constexpr const char* kClosing = "  Do you have 2 other numbers for which you want the GCD? (Y or N)";

class GcdToolTest : public test::FourierToolTest {
 public:
  // Hands the tool to the fixture's Run, which stops when the script has no more keys. The last
  // key therefore decides which question is on the screen when the expectations are checked, and
  // kWaitingForKey shows that the tool neither failed nor left before it.
  test::RunResult Gcd(std::string_view script) { return Run(RunGcdTool, script); }
};

TEST_F(GcdToolTest, IntroductionAndTheFirstQuestion) {
  // With no keys at all the tool halts at its first question, so the screen holds the introduction
  // and that prompt.
  ASSERT_EQ(Gcd("").outcome, Outcome::kWaitingForKey);
  std::vector<std::string> rows = kIntroduction;
  rows.push_back("  A = ?");
  ExpectRowsFrom(1, rows);
  // The prompt text ends in column 7 and a blank follows it, so the answer starts in column 9. The
  // expected row leaves that blank out, so the cursor is what shows it.
  EXPECT_EQ(Screen().cursorCol, 9);
  // The title starts in column 21, in the normal colours.
  EXPECT_EQ(Screen().At(1, 21).ch, 'G');
  EXPECT_EQ(Screen().At(1, 21).fg, 7);
  EXPECT_EQ(Screen().At(1, 21).bg, 1);
}

// 5 = 1 x 3 + 2, then 3 = 1 x 2 + 1: reaching a remainder of 1 leads to the short result. The
// closing question follows on the very next row, with no product line and no questions about
// frequencies or units.
TEST_F(GcdToolTest, RemainderOfOneShowsOnlyTheOneLine) {
  ASSERT_EQ(Gcd("5{ENTER}3{ENTER}").outcome, Outcome::kWaitingForKey);
  std::vector<std::string> rows = kIntroduction;
  rows.insert(rows.end(), {"  A = ? 5", "  B = ? 3", "        The only common divisor is 1", kClosing});
  ExpectRowsFrom(1, rows);
  // Rows are counted from 1, so with 16 expected rows this looks at row 17: nothing may be printed
  // below the closing question.
  EXPECT_EQ(Trimmed(static_cast<int>(rows.size()) + 1), "");
}

// One pair and the three result lines that depend on it. The rest of the dialogue is the same for
// all pairs and is written out in the test.
struct PairCase {
  // Just the answers for A and B. The test itself adds the y to the frequency question, so a case
  // must not include it.
  const char* keys;
  // Begins with a blank, the place of the sign in a positive number. The label ends in a blank
  // too, so two stand between them on the screen.
  const char* gcdLine;
  // Quotient times divisor for A, then for B, in the order typed even when A is the smaller: 1024
  // and 33554432 give 1 * 1024 first.
  const char* productLine;
  // The harmonic numbers are the same quotients as in the product line: the number divided by the
  // GCD.
  const char* harmonicLine;
};

class GcdPairs : public GcdToolTest, public ::testing::WithParamInterface<PairCase> {};

// For 1071 and 462 the remainders are 147, 21 and 0, so the GCD is 21 and the quotients are 1071 /
// 21 = 51 and 462 / 21 = 22. The y leads on to the harmonic line and the units question, where the
// script ends.
TEST_P(GcdPairs, FullResultAndTheFrequencyQuestions) {
  const PairCase& pair = GetParam();
  ASSERT_EQ(Gcd(std::string(pair.keys) + "y{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectLastRows({std::string("     The greatest common divisor of these two numbers, GCD= ") + pair.gcdLine,
                  pair.productLine, "", "  Are these numbers the frequencies of two Fourier series terms?",
                  "  (Y or N)? y", "", pair.harmonicLine, "",
                  "  What are the units of these frequencies?  1) Hz  or  2) rad/sec.", "  Which, 1 or 2?"});
}

// The test names are made from the keys, and the test framework demands unique names, so two cases
// must not have keys that yield the same one.
INSTANTIATE_TEST_SUITE_P(
    Pairs, GcdPairs,
    ::testing::Values(
        // The first remainder is 0, not 1: the full result with GCD 1.
        PairCase{"7{ENTER}1{ENTER}", " 1", " 7 * 1 = 7  and  1 * 1 = 1",
                 "              A is harmonic number 7 and B is number 1"},
        PairCase{"1{ENTER}1{ENTER}", " 1", " 1 * 1 = 1  and  1 * 1 = 1",
                 "              A is harmonic number 1 and B is number 1"},
        PairCase{"40{ENTER}40{ENTER}", " 40", " 1 * 40 = 40  and  1 * 40 = 40",
                 "              A is harmonic number 1 and B is number 1"},
        PairCase{"1071{ENTER}462{ENTER}", " 21", " 51 * 21 = 1071  and  22 * 21 = 462",
                 "              A is harmonic number 51 and B is number 22"},
        // A single holds 3.00000001 as 3, a whole number.
        PairCase{"3.00000001{ENTER}6{ENTER}", " 3", " 1 * 3 = 3  and  2 * 3 = 6",
                 "              A is harmonic number 1 and B is number 2"},
        // Every whole number up to 16777216 is a single; above it
        // some are, and the tool works with those too.
        PairCase{"16777216{ENTER}8{ENTER}", " 8", " 2097152 * 8 = 16777216  and  1 * 8 = 8",
                 "              A is harmonic number 2097152 and B is number 1"},
        PairCase{"1E10{ENTER}5E9{ENTER}", " 5000000000",
                 " 2 * 5000000000 = 10000000000  and  1 * 5000000000 = 5000000000",
                 "              A is harmonic number 2 and B is number 1"},
        PairCase{"1024{ENTER}33554432{ENTER}", " 1024", " 1 * 1024 = 1024  and  32768 * 1024 = 33554432",
                 "              A is harmonic number 1 and B is number 32768"}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return test::AnswersName(param.param.keys); });

// Meant for numbers too large for a single to hold exactly, not for any rounding: 3.00000001 is
// accepted as 3, while 16777217.5 gets this message and not the one for fractions.
constexpr const char* kNotHeld = "      That number cannot be held exactly.  Start again.";

// The two "No, NO!" messages differ just in their indent: the deeper one answers zero, negative
// numbers and answers without a number, the shallower one a fraction such as 7.5. The blanks in
// the expected strings are part of the check.
struct RefusalCase {
  const char* keys;
  const char* message;
};

class GcdRefusals : public GcdToolTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused B discards A as well: after 12 and then 0 the tool asks for A again, not for B. The
// reminder about positive integers comes back with the question, the rest of the introduction does
// not.
TEST_P(GcdRefusals, AsksForThePairAgainFromA) {
  const RefusalCase& refusal = GetParam();
  ASSERT_EQ(Gcd(refusal.keys).outcome, Outcome::kWaitingForKey);
  ExpectLastRows({refusal.message, "                (Please enter only positive integers.)", "", "  A = ?"});
}

// The sign counts before the size: -1E39 is refused as not positive, 1E39 as not held. 33554433 is
// 2^25 + 1, where singles lie 4 apart, so it would be stored as 33554432. The typed_ prefix keeps
// a test name from being empty, which the framework would reject, even for the bare ENTER.
INSTANTIATE_TEST_SUITE_P(
    Answers, GcdRefusals,
    ::testing::Values(RefusalCase{"0{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"-4{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"twelve{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"7.5{ENTER}", "      No, NO!  Start again."},
                      // Stored as 0, and too large to store: not positive.
                      RefusalCase{"1E-50{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"-1E39{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"12{ENTER}0{ENTER}", "             No, NO!  Start again."},
                      RefusalCase{"12{ENTER}2.25{ENTER}", "      No, NO!  Start again."},
                      // A single would hold 16777217 as 16777216, 1E20 as
                      // 100000002004087734272, and 1E39 not at all.
                      RefusalCase{"16777217{ENTER}", kNotHeld}, RefusalCase{"3{ENTER}16777217{ENTER}", kNotHeld},
                      RefusalCase{"16777217.5{ENTER}", kNotHeld}, RefusalCase{"12{ENTER}1E20{ENTER}", kNotHeld},
                      RefusalCase{"1E39{ENTER}", kNotHeld}, RefusalCase{"2{ENTER}33554433{ENTER}", kNotHeld}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return "typed_" + test::AnswersName(param.param.keys); });

// Worked pairs through to the closing question or the units question: the
// last rows of the screen.
struct WorkedCase {
  const char* name;
  const char* keys;
  // Compared with the bottom of the dialogue, so a case may list as few rows as it needs, but
  // without gaps and down to the last one printed.
  std::vector<std::string> lastRows;
  // Left empty, the cursor is not checked; the default lets a case stop after its rows.
  std::optional<int> cursorCol = std::nullopt;
};

class GcdWorked : public GcdToolTest, public ::testing::WithParamInterface<WorkedCase> {};

// For 12 and 18 in hertz the GCD is 6 and the period 1 / 6 = 0.167 seconds. In rad/sec the same 6
// is first divided by two pi, giving 0.955 Hz and a period of 1.047 seconds.
TEST_P(GcdWorked, LastRows) {
  const WorkedCase& worked = GetParam();
  ASSERT_EQ(Gcd(worked.keys).outcome, Outcome::kWaitingForKey);
  ExpectLastRows(worked.lastRows);
  if (worked.cursorCol) {
    EXPECT_EQ(Screen().cursorCol, *worked.cursorCol);
  }
}

// An answer of 1.5 lies within 1 to 2, so it ends the repeated units prompt and counts as Hz. 5
// and 1 leave a first remainder of 0 and so get the full result, unlike 5 and 3. 1073741760 is 64
// x 16777215 and thus a single: with 11 the remainders run 3, 2, 1, with 44 they run 36, 8, 4, 0.
// 2^100 and 3 x 2^90 share 2^90, which leaves the quotients 1024 and 3.
INSTANTIATE_TEST_SUITE_P(
    Pairs, GcdWorked,
    ::testing::Values(
        WorkedCase{"twelve and eighteen in hertz",
                   "12{ENTER}18{ENTER}y{ENTER}1{ENTER}",
                   {
                       "  B = ? 18",
                       "",
                       "     The greatest common divisor of these two numbers, GCD=  6",
                       " 2 * 6 = 12  and  3 * 6 = 18",
                       "",
                       "  Are these numbers the frequencies of two Fourier series terms?",
                       "  (Y or N)? y",
                       "",
                       "              A is harmonic number 2 and B is number 3",
                       "",
                       "  What are the units of these frequencies?  1) Hz  or  2) rad/sec.",
                       "  Which, 1 or 2? 1",
                       "     Fine. - Hz.",
                       "",
                       "   The overall waveform will repeat itself every 0.167E+00 secs.",
                       "",
                       kClosing,
                   },
                   67},
        WorkedCase{"the product line keeps the order as entered",
                   "18{ENTER}12{ENTER}n{ENTER}",
                   {"     The greatest common divisor of these two numbers, GCD=  6", " 3 * 6 = 18  and  2 * 6 = 12",
                    "", "  Are these numbers the frequencies of two Fourier series terms?", "  (Y or N)? n", kClosing}},
        WorkedCase{"units outside 1 to 2 repeat the prompt only",
                   "12{ENTER}18{ENTER}y{ENTER}0{ENTER}3{ENTER}{ENTER}1.5{ENTER}",
                   {"  What are the units of these frequencies?  1) Hz  or  2) rad/sec.", "  Which, 1 or 2? 0",
                    "  Which, 1 or 2? 3", "  Which, 1 or 2?", "  Which, 1 or 2? 1.5", "     Fine. - Hz.", "",
                    "   The overall waveform will repeat itself every 0.167E+00 secs.", "", kClosing}},
        // 6 / (2 x 3.1415927) held as a single.
        WorkedCase{"rad per sec give the fundamental in hertz",
                   "12{ENTER}18{ENTER}y{ENTER}2{ENTER}",
                   {"  Which, 1 or 2? 2", "     Fine. - rad/sec.", "     The fundamental freq. =  .954929649829865 Hz.",
                    "", "   The overall waveform will repeat itself every 1.047E+00 secs.", "", kClosing}},
        WorkedCase{"one rad per sec repeats every two pi",
                   "5{ENTER}1{ENTER}Yes{ENTER}2{ENTER}",
                   {"     The fundamental freq. =  .159154936671257 Hz.", "",
                    "   The overall waveform will repeat itself every 6.283E+00 secs.", "", kClosing}},
        // Numbers above 16777216 that a single holds: the divisor, the
        // period in hertz and in rad/sec are those of the numbers typed.
        WorkedCase{
            "large numbers that a single holds in hertz",
            "1E10{ENTER}5E9{ENTER}y{ENTER}1{ENTER}",
            {"     Fine. - Hz.", "", "   The overall waveform will repeat itself every 2.000E-10 secs.", "", kClosing}},
        // 5E9 / (2 x 3.1415927) and its inverse, each held as a single.
        WorkedCase{"large numbers that a single holds in rad per sec",
                   "1E10{ENTER}5E9{ENTER}y{ENTER}2{ENTER}",
                   {"     Fine. - rad/sec.", "     The fundamental freq. =  795774720 Hz.", "",
                    "   The overall waveform will repeat itself every 1.257E-09 secs.", "", kClosing}},
        WorkedCase{
            "large numbers that a single holds, the larger first",
            "33554432{ENTER}1024{ENTER}y{ENTER}1{ENTER}",
            {"     Fine. - Hz.", "", "   The overall waveform will repeat itself every 9.766E-04 secs.", "", kClosing}},
        // 2^100 and 3 x 2^90 are singles: the numbers are shown as their
        // number text (exponent form from 1E16 on), and the product line
        // wraps where an item would run past column 80.
        WorkedCase{"numbers from 1E16 on in exponent form",
                   "1267650600228229401496703205376{ENTER}3713820117856140824697372672{ENTER}y{ENTER}",
                   {"     The greatest common divisor of these two numbers, GCD=", " 1.23794003928538E+27",
                    " 1024 * 1.23794003928538E+27 = 1.26765060022823E+30  and  3 *",
                    " 1.23794003928538E+27 = 3.71382011785614E+27", "",
                    "  Are these numbers the frequencies of two Fourier series terms?", "  (Y or N)? y", "",
                    "              A is harmonic number 1024 and B is number 3", "",
                    "  What are the units of these frequencies?  1) Hz  or  2) rad/sec.", "  Which, 1 or 2?"}},
        // 1073741760 = 97612887 x 11 + 3; a quotient rounded to a single
        // would be 97612888 and leave the remainder -8.
        WorkedCase{"Euclid's remainders stay exact for large numbers, divisor 1",
                   "1073741760{ENTER}11{ENTER}",
                   {"  A = ? 1073741760", "  B = ? 11", "        The only common divisor is 1", kClosing}},
        // With a rounded quotient 1073741760 and 44 would end with -4.
        WorkedCase{"Euclid's remainders stay exact for large numbers, divisor 4",
                   "1073741760{ENTER}44{ENTER}n{ENTER}",
                   {"     The greatest common divisor of these two numbers, GCD=  4",
                    " 268435440 * 4 = 1073741760  and  11 * 4 = 44", "",
                    "  Are these numbers the frequencies of two Fourier series terms?", "  (Y or N)? n", kClosing}}),
    test::NamedCase{});

}  // namespace
}  // namespace qx
