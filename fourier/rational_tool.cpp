// "Rational Approximation of a Number": the magnitude of a decimal number
// expanded into a continued fraction of at most the chosen order, folded
// back into a ratio of two whole numbers, with its value and its error.
// The number, the remainder and the fraction are doubles; the order, the
// coefficients and the error are singles.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fourier/fourier_tools.h"
#include "services/numbers.h"
#include "shell/tool_conventions.h"

namespace qx {

namespace {

// The coefficient table holds N(1) to N(19).
constexpr int kLargestOrder = 19;

constexpr double kEnough = 0.0000000001;

struct RationalPass {
  double number = 0;
  double remainder = 0;  // x
  float order = 0;
  std::array<float, kLargestOrder + 1> coefficient{};  // N(0) to N(19); N(0) unused
  double numerator = 0;                                // P
  double denominator = 0;                              // Q
  double ratio = 0;
  float error = 0;
  double typedNumber = 0;  // as read, its sign too
  float typedOrder = 0;
};

// The continued fraction of the first terms coefficients folded back
// into numerator / denominator, from the last coefficient to the first.
struct Fraction {
  double numerator = 1;
  double denominator = 0;
};
Fraction FoldBack(const RationalPass& pass, int terms) {
  Fraction fraction;
  for (int k = terms; k >= 1; --k) {
    const double scratch = pass.coefficient[k] * fraction.numerator + fraction.denominator;  // T
    fraction.denominator = fraction.numerator;
    fraction.numerator = scratch;
  }
  return fraction;
}

// The answers as data: the number worked with, the order used, the
// coefficients, and for each order up to it the fraction its coefficients
// fold back into with its value and error (the last is the one shown).
void KeepAnswers(ResultLog& results, const RationalPass& pass, int terms) {
  if (!results.Keeping()) return;
  std::vector<JsonObject> orders;
  for (int k = 1; k <= terms; ++k) {
    const Fraction fraction = FoldBack(pass, k);
    const double ratio = Divide(fraction.numerator, fraction.denominator);
    orders.push_back(JsonObject()
                         .Whole("order", k)
                         .Double("numerator", fraction.numerator)
                         .Double("denominator", fraction.denominator)
                         .Double("ratio", ratio)
                         .Single("error", Single(ratio - pass.number)));
  }
  results.Answered()
      .Double("number", pass.number)
      .Single("order", pass.order)
      .Singles("coefficients", std::vector<float>(pass.coefficient.begin() + 1, pass.coefficient.begin() + 1 + terms))
      .Objects("orders", orders);
}

// The number: its magnitude, with a note for a negative one; asked again
// while its whole part, the first coefficient, is no value a single holds
// exactly.
void ReadNumber(Console& console, RationalPass& pass) {
  for (;;) {
    console.ReadLine("   What is the number", QuestionMark::kShown);
    pass.number = console.NextDouble();
    pass.typedNumber = pass.number;
    if (pass.number < 0) {
      pass.number = -pass.number;
      console.Print("   I will work with   +");
      console.PrintNumber(pass.number);
      console.NewLine();
      console.PrintLine("   You can assign the minus sign to whichever integer you like.");
    }
    if (SingleHoldsExactly(Int(pass.number))) return;
    console.PrintLine("   Its whole part cannot be held exactly.  Another number, please.");
  }
}

// The order: at least 1, whole, and not above the size of the table.
void ReadOrder(Console& console, RationalPass& pass) {
  for (;;) {
    console.ReadLine("   What order of approximation would you like (start low)", QuestionMark::kShown);
    pass.order = console.NextNumber();
    pass.typedOrder = pass.order;
    if (pass.order >= 1) break;
    console.PrintLine("Huh?  Not THAT low.");
  }
  // The list of coefficients runs over the whole numbers up to the order,
  // so a fractional order would fold back other coefficients than those
  // listed; its whole part is used instead.
  const float wholeOrder = Single(std::fmin(Int(pass.order), kLargestOrder));
  if (wholeOrder != pass.order) {
    console.Print("   I will use order");
    console.PrintNumber(wholeOrder);
    console.PrintLine(pass.order > kLargestOrder ? "(the most I can hold)." : "(a whole number).");
    pass.order = wholeOrder;
  }
}

std::optional<Next> RationalPassSteps(MainProgram& program) {
  Console& console = program.console;
  RationalPass pass;

  PrintCentredTitle(console, "TO OBTAIN A RATIONAL APPROXIMATION OF A NUMBER");
  console.NewLine();
  console.NewLine();
  console.PrintLine("\tIf you enter a (decimal) number, I will compute the two");
  console.PrintLine("   integers whose ratio most closely approximates this number.");
  console.NewLine();
  ReadNumber(console, pass);
  console.Results().Typed().Double("number", pass.typedNumber);
  ReadOrder(console, pass);
  console.Results().Typed().Single("order", pass.typedOrder);

  const int order = static_cast<int>(pass.order);
  bool endedEarly = false;
  pass.remainder = pass.number;
  for (int k = 1; k <= order; ++k) {
    const double wholePart = Int(pass.remainder);
    if (!SingleHoldsExactly(wholePart)) {
      // A coefficient is a single. One stored as a neighbour of INT(x)
      // would leave a remainder that can turn negative, and the fold-back
      // could end with a denominator of 0. Only the first coefficient was
      // checked with the number; a later one this large comes from a
      // remainder below 1 / 16777216, so the fraction so far is already
      // that close.
      pass.order = Single(k - 1);
      console.PrintNumber(pass.order);
      console.PrintLine("is enough (the next coefficient cannot be held exactly).");
      endedEarly = true;
      break;
    }
    pass.coefficient[k] = Single(wholePart);
    pass.remainder = pass.remainder - pass.coefficient[k];
    if (std::fabs(pass.remainder) < kEnough) {
      console.PrintNumber(k);
      console.PrintLine("is enough.");
      pass.order = Single(k);
      endedEarly = true;
      break;
    }
    pass.remainder = Divide(1, pass.remainder);
    console.StepCheck();
  }
  if (!endedEarly) {
    console.NewLine();
    console.PrintLine("   The coefficients in the continued fraction expansion are:");
  }

  const int terms = static_cast<int>(pass.order);
  for (int k = 1; k <= terms; ++k) {
    console.Print("   N(");
    console.PrintNumber(k);
    console.Print(") = ");
    console.PrintNumber(pass.coefficient[k]);
    console.NewLine();
  }
  console.NewLine();

  const Fraction fraction = FoldBack(pass, terms);
  pass.numerator = fraction.numerator;
  pass.denominator = fraction.denominator;
  console.Print("               The integer ratio is =");
  console.PrintNumber(pass.numerator);
  console.Print("divided by");
  console.PrintNumber(pass.denominator);
  console.NewLine();
  console.NewLine();

  pass.ratio = Divide(pass.numerator, pass.denominator);
  console.Print("   The ratio of these two integers is =");
  console.PrintNumber(pass.ratio);
  console.NewLine();
  pass.error = Single(pass.ratio - pass.number);
  KeepAnswers(console.Results(), pass, terms);
  console.Print("   The resulting error is = ");
  console.PrintNumber(pass.error);
  console.NewLine();
  console.NewLine();

  // Clear switches the F1 interruption off: at the closing question F1 is
  // an ordinary key.
  ClearAndReload(program);
  return std::nullopt;
}

}  // namespace

Next RunRationalTool(MainProgram& program) {
  static const ToolConventions conventions{
      .tool = "rational",
      .closingPrompt = "   Do you want to try another approximation? (Y or N)",
      .closingQuestionMark = QuestionMark::kShown,
      .handler = HandlerKind::kText,
  };
  return RunTool(program, conventions, [&program] { return RationalPassSteps(program); });
}

}  // namespace qx
