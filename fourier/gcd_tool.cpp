// "Greatest Common Divisor of 2 Nos.": Euclid's remainder method on two
// whole numbers, each shown as a multiple of the result, and, for two
// frequencies of a Fourier series, the fundamental and the period of the
// whole waveform. Every quantity is a single.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "fourier/fourier_tools.h"
#include "services/numbers.h"
#include "shell/tool_conventions.h"

namespace qx {

namespace {

constexpr double kPi = 3.1415927;

struct GcdPass {
  float a = 0;
  float b = 0;
  float enteredA = 0;
  float enteredB = 0;
  float divisor = 0;
  float harmonicOfA = 0;
  float harmonicOfB = 0;
  float unitsChoice = 0;
  float frequencyHz = 0;
  float period = 0;
  std::string answer;
};

// Reads one of the two numbers; the refusal message when it is no
// positive whole number a single holds as typed, else nothing.
std::optional<std::string_view> ReadWholeNumber(Console& console, std::string_view prompt, float& value,
                                                StepPosition where = std::source_location::current()) {
  console.ReadLine(prompt, QuestionMark::kShown);
  const double typed = console.NextDouble(where.Through());
  if (typed < 0) return "             No, NO!  Start again.";
  // Above 16777216 not every whole number has a single of its own: the
  // tool would work with a neighbour of the number typed (16777217 as
  // 16777216), and beyond the largest single with none at all.
  if (!SingleHoldsExactly(Int(typed))) return "      That number cannot be held exactly.  Start again.";
  // Positive and whole are judged on the single the tool works with.
  value = Single(typed, where.Through());
  if (value <= 0) return "             No, NO!  Start again.";
  if (value - Int(value) > 0) return "      No, NO!  Start again.";
  return std::nullopt;
}

std::optional<Next> GcdPassSteps(MainProgram& program) {
  Console& console = program.console;
  GcdPass pass;

  PrintCentredTitle(console, "GREATEST COMMON DIVISOR OF TWO NUMBERS");
  console.NewLine();
  console.NewLine();
  console.PrintLine("     You will be asked for two integers, A and B.  This program will");
  console.PrintLine("  find the largest integer that divides both of them (e.g., if these");
  console.PrintLine("  integers are the frequencies of two terms in a Fourier series, the");
  console.PrintLine("  result (GCD) is the frequency of the fundamental term.)  If A and B");
  console.PrintLine("  are Fourier component frequencies, you will be asked whether their");
  console.PrintLine("  units are Hz or rad/sec.  Then the period of the overall waveform will");
  console.PrintLine("  be computed.");

  for (;;) {
    console.PrintLine("                (Please enter only positive integers.)");
    console.NewLine();
    std::optional<std::string_view> refusal = ReadWholeNumber(console, "  A = ", pass.a);
    if (!refusal) refusal = ReadWholeNumber(console, "  B = ", pass.b);
    if (!refusal) break;
    console.PrintLine(*refusal);
  }
  pass.enteredA = pass.a;
  pass.enteredB = pass.b;
  ResultLog& results = console.Results();
  results.Typed().Single("A", pass.enteredA).Single("B", pass.enteredB);
  if (pass.a < pass.b) std::swap(pass.a, pass.b);

  do {
    // The remainder of A / B, exactly. A - B x INT(A / B) with the quotient
    // rounded to a single is the same up to 16777216; above it the rounded
    // quotient can be one past the true one, the remainder turns negative
    // and Euclid's method ends with a wrong divisor (-1 for 1073741760 and
    // 11). The exact remainder is smaller than B and so a single too.
    const float remainder = Single(std::fmod(pass.a, pass.b));
    pass.divisor = pass.b;
    pass.a = pass.b;
    pass.b = remainder;
    if (pass.b == 1) {
      results.Answered().Single("GCD", 1);
      console.PrintLine("        The only common divisor is 1");
      return std::nullopt;
    }
    console.StepCheck();
  } while (pass.b != 0);

  console.NewLine();
  console.Print("     The greatest common divisor of these two numbers, GCD= ");
  console.PrintNumber(pass.divisor);
  console.NewLine();
  pass.harmonicOfA = Single(Divide(pass.enteredA, pass.divisor));
  pass.harmonicOfB = Single(Divide(pass.enteredB, pass.divisor));
  results.Answered()
      .Single("GCD", pass.divisor)
      .Single("multipleOfA", pass.harmonicOfA)
      .Single("multipleOfB", pass.harmonicOfB);
  console.PrintNumber(pass.harmonicOfA);
  console.Print("*");
  console.PrintNumber(pass.divisor);
  console.Print("=");
  console.PrintNumber(pass.enteredA);
  console.Print(" and ");
  console.PrintNumber(pass.harmonicOfB);
  console.Print("*");
  console.PrintNumber(pass.divisor);
  console.Print("=");
  console.PrintNumber(pass.enteredB);
  console.NewLine();

  console.NewLine();
  console.PrintLine("  Are these numbers the frequencies of two Fourier series terms?");
  console.ReadLine("  (Y or N)", QuestionMark::kShown);
  pass.answer = console.NextText();
  results.Typed().Yes("frequencies", AnswerIsYes(pass.answer));
  if (!AnswerIsYes(pass.answer)) return std::nullopt;

  console.NewLine();
  console.Print("              A is harmonic number");
  console.PrintNumber(pass.harmonicOfA);
  console.Print("and B is number");
  console.PrintNumber(pass.harmonicOfB);
  console.NewLine();
  console.NewLine();
  console.PrintLine("  What are the units of these frequencies?  1) Hz  or  2) rad/sec.");

  do {
    console.ReadLine("  Which, 1 or 2", QuestionMark::kShown);
    pass.unitsChoice = console.NextNumber();
  } while (pass.unitsChoice < 1 || pass.unitsChoice > 2);
  results.Typed().Single("units", pass.unitsChoice);
  if (pass.unitsChoice < 2) {
    console.PrintLine("     Fine. - Hz.");
    pass.frequencyHz = pass.divisor;
  } else {
    console.PrintLine("     Fine. - rad/sec.");
    pass.frequencyHz = Single(pass.divisor / (2 * kPi));
    console.Print("     The fundamental freq. = ");
    console.PrintNumber(pass.frequencyHz);
    console.PrintLine("Hz.");
  }

  pass.period = Single(Divide(1, pass.frequencyHz));
  results.Answered().Single("fundamentalHz", pass.frequencyHz).Single("period", pass.period);
  console.NewLine();
  console.Print("   The overall waveform will repeat itself every ");
  console.PrintWithTemplate("#.###^^^^", {static_cast<double>(pass.period)});
  console.PrintLine(" secs.");
  console.NewLine();
  return std::nullopt;
}

}  // namespace

Next RunGcdTool(MainProgram& program) {
  static const ToolConventions conventions{
      .tool = "gcd",
      .closingPrompt = "  Do you have 2 other numbers for which you want the GCD? (Y or N)",
      .closingQuestionMark = QuestionMark::kNone,
      .handler = HandlerKind::kText,
  };
  return RunTool(program, conventions, [&program] { return GcdPassSteps(program); });
}

}  // namespace qx
