// The rational approximation tool through the headless console: every
// worked number line by line, the sign, the order's bounds, numbers too
// large for single coefficients (the closing question is tested with those
// of the other tools).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fourier/fourier_tools.h"
#include "fourier_tool_fixture.h"
#include "support/case_name.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

// The text fills columns 1 to 54, counting the three blanks in front. Its own question mark is
// part of the string, so a change of wording also moves the cursor column checked in the full
// screen test.
constexpr const char* kClosing = "   Do you want to try another approximation? (Y or N)?";
// Shown after an empty row when the expansion reaches the order asked for. When it ends sooner, a
// line such as " 2 is enough." stands directly under the order question and this heading is
// absent, which is why some expected lists below lack it.
constexpr const char* kHeading = "   The coefficients in the continued fraction expansion are:";
// The limit is exactness in a single, not size alone. 16777217 needs 25 significant bits and is
// refused, while 10000000000 is 2^10 times 9765625, fits in 24 bits and is accepted. The fraction
// does not count: 16777216.5 passes because its whole part is 2^24. 1E39 is beyond the range of a
// single altogether.
constexpr const char* kWholePartNotHeld = "   Its whole part cannot be held exactly.  Another number, please.";

// Base of the plain tests and of the parameterised ones. Each test types a script of answers into
// the tool and then reads what is left on the screen.
class RationalToolTest : public test::FourierToolTest {
 public:
  // A script that ends while the tool still asks something gives kWaitingForKey, the outcome the
  // tests here expect. The last question then stays on the screen to be compared.
  test::RunResult Rational(std::string_view script) { return Run(RunRationalTool, script); }
};

// The expansion 3, 7, 15, 1 is folded back from its end: 15 + 1/1 = 16, then 7 + 1/16 = 113/16,
// then 3 + 16/113 = 355/113. The error is the ratio minus the number typed, so it is positive
// here.
TEST_F(RationalToolTest, PiToOrderFourScreen) {
  ASSERT_EQ(Rational("3.14159{ENTER}4{ENTER}").outcome, Outcome::kWaitingForKey);
  // Listed from the title down with the empty rows as entries of their own, so a blank line gained
  // or lost in the output shifts every row after it.
  const std::vector<std::string> rows = {
      std::string(16, ' ') + "TO OBTAIN A RATIONAL APPROXIMATION OF A NUMBER",
      "",
      "",
      "        If you enter a (decimal) number, I will compute the two",
      "   integers whose ratio most closely approximates this number.",
      "",
      "   What is the number? 3.14159",
      "   What order of approximation would you like (start low)? 4",
      "",
      kHeading,
      "   N( 1 ) =  3",
      "   N( 2 ) =  7",
      "   N( 3 ) =  15",
      "   N( 4 ) =  1",
      "",
      "               The integer ratio is = 355 divided by 113",
      "",
      "   The ratio of these two integers is = 3.14159292035398",
      "   The resulting error is =  2.92035406346258E-06",
      "",
      kClosing,
  };
  ExpectRows(rows);
  // The question ends in column 54 and one blank follows it, so the answer would start in column
  // 56. The row comparison alone would not show where the cursor stands.
  EXPECT_EQ(Screen().cursorCol, 56);
  // The closing question comes after a Clear: F1 is an ordinary key there.
  EXPECT_FALSE(console.F1TrapOn());
}

struct ApproximationCase {
  // The test's name is made from these keys, and googletest wants the names within a suite to
  // differ, so no two cases may have the same keys.
  const char* keys;
  // The error must be written with the digits of the nearest single, not of the exact difference:
  // 17/12 - 1.414 is 2.66666666666667E-03, but the row shows 2.66666663810611E-03.
  std::vector<std::string> lines;  // from the end of the order question to the closing question
};

// A class of its own, so that the TEST_F tests on the base stay free of parameters. It takes
// WithParamInterface because the fixture already brings in ::testing::Test, which TestWithParam
// would add a second time.
class Approximations : public RationalToolTest, public ::testing::WithParamInterface<ApproximationCase> {};

TEST_P(Approximations, CoefficientsRatioAndError) {
  const ApproximationCase& approximation = GetParam();
  ASSERT_EQ(Rational(approximation.keys).outcome, Outcome::kWaitingForKey);
  // The closing rows are the same for each case and are added here, so a case leaves them out. As
  // the comparison is with the last rows, a case may begin wherever its interest starts, even in
  // the middle of the coefficients.
  std::vector<std::string> want = approximation.lines;
  want.insert(want.end(), {"", kClosing});
  ExpectLastRows(want);
}

// Orders 3 and 4 of 3.14159 show both signs of the error: without the final 1 the fold is 7 + 1/15
// = 106/15, then 3 + 15/106 = 333/106, which lies below the number. For -0.75 the sign is dropped
// first and .75 expands to 0, 1, 3: 1 + 1/3 = 4/3, inverted 3/4. The case 3.00000001 gives
// 900000009 / 300000002, integers that a single cannot hold although each coefficient fits in one,
// so the fold needs more precision than the coefficients.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Approximations,
    ::testing::Values(
        ApproximationCase{
            "3.14159{ENTER}3{ENTER}",
            {"   What order of approximation would you like (start low)? 3", "", kHeading, "   N( 1 ) =  3",
             "   N( 2 ) =  7", "   N( 3 ) =  15", "", "               The integer ratio is = 333 divided by 106", "",
             "   The ratio of these two integers is = 3.14150943396226",
             "   The resulting error is = -8.0566038377583E-05"}},
        ApproximationCase{
            "0.5{ENTER}5{ENTER}",
            {"   What order of approximation would you like (start low)? 5", " 2 is enough.", "   N( 1 ) =  0",
             "   N( 2 ) =  2", "", "               The integer ratio is = 1 divided by 2", "",
             "   The ratio of these two integers is = .5", "   The resulting error is =  0"}},
        ApproximationCase{
            "2{ENTER}3{ENTER}",
            {" 1 is enough.", "   N( 1 ) =  2", "", "               The integer ratio is = 2 divided by 1", "",
             "   The ratio of these two integers is = 2", "   The resulting error is =  0"}},
        ApproximationCase{
            "0{ENTER}1{ENTER}",
            {" 1 is enough.", "   N( 1 ) =  0", "", "               The integer ratio is = 0 divided by 1", "",
             "   The ratio of these two integers is = 0", "   The resulting error is =  0"}},
        ApproximationCase{
            "-0.75{ENTER}5{ENTER}",
            {"   What is the number? -0.75", "   I will work with   + .75",
             "   You can assign the minus sign to whichever integer you like.",
             "   What order of approximation would you like (start low)? 5", " 3 is enough.", "   N( 1 ) =  0",
             "   N( 2 ) =  1", "   N( 3 ) =  3", "", "               The integer ratio is = 3 divided by 4", "",
             "   The ratio of these two integers is = .75", "   The resulting error is =  0"}},
        ApproximationCase{"1.414{ENTER}4{ENTER}",
                          {kHeading, "   N( 1 ) =  1", "   N( 2 ) =  2", "   N( 3 ) =  2", "   N( 4 ) =  2", "",
                           "               The integer ratio is = 17 divided by 12", "",
                           "   The ratio of these two integers is = 1.41666666666667",
                           "   The resulting error is =  2.66666663810611E-03"}},
        ApproximationCase{"2.718{ENTER}5{ENTER}",
                          {kHeading, "   N( 1 ) =  2", "   N( 2 ) =  1", "   N( 3 ) =  2", "   N( 4 ) =  1",
                           "   N( 5 ) =  1", "", "               The integer ratio is = 19 divided by 7", "",
                           "   The ratio of these two integers is = 2.71428571428571",
                           "   The resulting error is = -3.71428579092026E-03"}},
        // Coefficients above 16777216 that a single holds exactly.
        ApproximationCase{
            "1E-8{ENTER}3{ENTER}",
            {"   What order of approximation would you like (start low)? 3", " 2 is enough.", "   N( 1 ) =  0",
             "   N( 2 ) =  100000000", "", "               The integer ratio is = 1 divided by 100000000", "",
             "   The ratio of these two integers is = 1E-08", "   The resulting error is =  0"}},
        ApproximationCase{
            "1E-10{ENTER}3{ENTER}",
            {"   What order of approximation would you like (start low)? 3", " 2 is enough.", "   N( 1 ) =  0",
             "   N( 2 ) =  10000000000", "", "               The integer ratio is = 1 divided by 10000000000", "",
             "   The ratio of these two integers is = 1E-10", "   The resulting error is =  0"}},
        ApproximationCase{
            "1E10{ENTER}2{ENTER}",
            {"   What order of approximation would you like (start low)? 2", " 1 is enough.",
             "   N( 1 ) =  10000000000", "", "               The integer ratio is = 10000000000 divided by 1", "",
             "   The ratio of these two integers is = 10000000000", "   The resulting error is =  0"}},
        // 3.00000001 - 3 is 9.99999993922529E-09 as a double; its inverse
        // 100000000.607747 gives N(2) = 100000000 and three 1s.
        ApproximationCase{"3.00000001{ENTER}5{ENTER}",
                          {kHeading, "   N( 1 ) =  3", "   N( 2 ) =  100000000", "   N( 3 ) =  1", "   N( 4 ) =  1",
                           "   N( 5 ) =  1", "", "               The integer ratio is = 900000009 divided by 300000002",
                           "", "   The ratio of these two integers is = 3.00000001", "   The resulting error is =  0"}},
        // Rounding noise keeps the remainder above 1E-10 after the exact
        // expansion [3; 7, 15, 1, 25, 1, 7, 4] has ended.
        ApproximationCase{"3.14159{ENTER}10{ENTER}",
                          {"   N( 8 ) =  4", "   N( 9 ) =  920323", "   N( 10 ) =  1", "",
                           "               The integer ratio is = 289128143665 divided by 92032424239", "",
                           "   The ratio of these two integers is = 3.14159", "   The resulting error is =  0"}},
        // 2.5 folded back from N(2) twice would give a wrong fraction;
        // order 2 gives 10 / 7 for [1; 2, 3].
        ApproximationCase{
            "1.4285714{ENTER}2.5{ENTER}",
            {"   What order of approximation would you like (start low)? 2.5",
             "   I will use order 2 (a whole number).", "", kHeading, "   N( 1 ) =  1", "   N( 2 ) =  2", "",
             "               The integer ratio is = 3 divided by 2", "", "   The ratio of these two integers is = 1.5",
             "   The resulting error is =  7.14285969734192E-02"}},
        ApproximationCase{"0.5{ENTER}25{ENTER}",
                          {"   What order of approximation would you like (start low)? 25",
                           "   I will use order 19 (the most I can hold).", " 2 is enough.", "   N( 1 ) =  0",
                           "   N( 2 ) =  2", "", "               The integer ratio is = 1 divided by 2", "",
                           "   The ratio of these two integers is = .5", "   The resulting error is =  0"}},
        // A number whose whole part a single cannot hold is asked again.
        ApproximationCase{
            "1E20{ENTER}-16777217.5{ENTER}1E39{ENTER}16777216.5{ENTER}1{ENTER}",
            {"   What is the number? 1E20", kWholePartNotHeld, "   What is the number? -16777217.5",
             "   I will work with   + 16777217.5", "   You can assign the minus sign to whichever integer you like.",
             kWholePartNotHeld, "   What is the number? 1E39", kWholePartNotHeld, "   What is the number? 16777216.5",
             "   What order of approximation would you like (start low)? 1", "", kHeading, "   N( 1 ) =  16777216", "",
             "               The integer ratio is = 16777216 divided by 1", "",
             "   The ratio of these two integers is = 16777216", "   The resulting error is = -.5"}},
        // The expansion stops before a coefficient a single cannot hold:
        // 1 / 1.5E-8 is 66666666.67, and a single holds 66666666 only as
        // 66666664 or 66666668.
        ApproximationCase{
            "1.5E-8{ENTER}3{ENTER}",
            {"   What order of approximation would you like (start low)? 3",
             " 1 is enough (the next coefficient cannot be held exactly).", "   N( 1 ) =  0", "",
             "               The integer ratio is = 0 divided by 1", "", "   The ratio of these two integers is = 0",
             "   The resulting error is = -1.49999994647487E-08"}}),
    [](const ::testing::TestParamInfo<ApproximationCase>& param) { return test::AnswersName(param.param.keys); });

// Four answers are refused: zero, an empty line, a negative number and 0.9, whose whole part is 0.
// An order such as 2.5 is cut to 2 instead, as a case above shows.
TEST_F(RationalToolTest, OrderBelowOneIsAskedAgain) {
  ASSERT_EQ(Rational("2.5{ENTER}0{ENTER}{ENTER}-3{ENTER}0.9{ENTER}").outcome, Outcome::kWaitingForKey);
  const std::string prompt = "   What order of approximation would you like (start low)?";
  // Only the order is asked again; the number stays as typed. Four refusals leave five prompts,
  // the last one open, and the empty answer leaves its prompt bare.
  ExpectLastRows({"   What is the number? 2.5", prompt + " 0", "Huh?  Not THAT low.", prompt, "Huh?  Not THAT low.",
                  prompt + " -3", "Huh?  Not THAT low.", prompt + " 0.9", "Huh?  Not THAT low.", prompt});
}

// The number must have an expansion of at least 19 coefficients, or the tool would stop early and
// the bound would go untested. The digits typed are close to the square root of 2, whose own
// expansion 1, 2, 2, 2 and so on has no end.
TEST_F(RationalToolTest, OrderAboveNineteenIsBoundedByTheTable) {
  ASSERT_EQ(Rational("1.4142135623731{ENTER}40{ENTER}").outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  // Rows count from 1, so 0 means that no row starts with the text. Finding the row by its text
  // keeps the test independent of how far the screen has scrolled.
  const int lastRow = RowStartingWith("   N( 19 ) = ");
  EXPECT_EQ(RowStartingWith("   N( 20 )"), 0) << Dump(model);
  // This has to stop the test: with 0 the offset below would read row 2, which has nothing to do
  // with the ratio. The ratio stands two rows under the last coefficient, after an empty one.
  ASSERT_NE(lastRow, 0) << Dump(model);
  // Q is a whole number of at least 1.
  const std::string ratio = Trimmed(lastRow + 2);
  EXPECT_TRUE(ratio.starts_with("               The integer ratio is = ")) << Dump(model);
  // A denominator such as 10 does not match, since the 0 would have to come right after "by ".
  EXPECT_EQ(ratio.find("divided by 0"), std::string::npos) << Dump(model);
  // Only the first 13 digits are compared, those that the typed number and the square root of 2
  // share, so the end of the printed ratio may differ.
  EXPECT_TRUE(
      Trimmed(RowStartingWith("   The ratio of")).starts_with("   The ratio of these two integers is = 1.414213562373"))
      << Dump(model);
}

}  // namespace
}  // namespace qx
