#include "setup/setup_dialogue.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/setup_record.h"
#include "services/numbers.h"

namespace qx {

namespace {

// One line input; its first numeric field (0 when there is none), rounded
// to a 16-bit integer with halves to even, is the answer.
std::int16_t ReadAnswer(Console& console, std::string_view prompt, QuestionMark questionMark,
                        StepPosition where = std::source_location::current()) {
  console.ReadLine(prompt, questionMark);
  return ToInteger(console.NextDouble(where.Through()), where.Through());
}

void ShowTitlePage(Console& console, SetupRecord& record) {
  console.Color(7, 0);
  console.Cls();
  console.Screen(0);
  console.Locate(2, 32);
  console.PrintLine("QXNSTAL");
  console.PrintLine();
  console.PrintLine("This installation program must be run before you run QX for the first time.");
  console.PrintLine("Once you have run this program and answered all of the following");
  console.PrintLine("questions, you need not run it ever again, unless you want to");
  console.PrintLine("change the setup you have chosen.");
  console.PrintLine();
  console.PrintLine();
  record.location = 1;
  // The screen-type page would replace this page before anyone could read
  // it, so the user says when he is done reading.
  console.WaitForReturn("Hit <RETURN> to continue.");
}

// Asks until the answer is 1, 2 or 3; returns the graphics mode it names.
std::int16_t AskScreenType(Console& console) {
  for (;;) {
    console.Cls();
    console.Locate(1, 30);
    console.PrintLine("Screen Type (for graphics):");
    console.PrintLine();
    console.PrintLine();
    console.PrintLine("   Which type of graphics presentation do you want?");
    console.PrintLine();
    console.PrintLine("\t\t\t1 - CGA monochrome");
    console.PrintLine("\t\t\t2 - CGA color");
    console.PrintLine("\t\t\t3 - EGA color");
    console.PrintLine();
    console.PrintLine();
    switch (ReadAnswer(console, "   Enter 1, 2, or 3:", QuestionMark::kNone)) {
      case 1:
        return 2;
      case 2:
        return 8;
      case 3:
        return 9;
      default:
        break;  // any other answer shows the page again
    }
  }
}

// Shows every text colour on every background and reads the four colours.
// They are not compared with the ranges offered: the screen judges them
// when the preview applies them.
void AskColours(Console& console, SetupRecord& record) {
  console.Cls();
  console.Locate(1, 30);
  console.PrintLine("Color selection:");
  console.PrintLine();
  console.PrintLine();
  console.PrintLine("Each row shows one of the possible text colors. Choices (0-15).");
  console.PrintLine("Each column shows a possible background color.  Choices (0-7).");
  for (int textColor = 0; textColor <= 15; ++textColor) {
    console.NewLine();
    for (int background = 0; background <= 7; ++background) {
      console.Color(textColor, background);
      console.PrintWithTemplate("####", {static_cast<double>(textColor), static_cast<double>(background)});
    }
  }
  console.Color(7, 0);
  console.PrintLine("Please tell me what color you would like for each of the following:");
  record.textColor = ReadAnswer(console, "     Normal text (0-15)", QuestionMark::kNone);
  record.textBackground = ReadAnswer(console, "     Normal background (0-7)", QuestionMark::kNone);
  record.emphColor = ReadAnswer(console, "     Emphasized text (0-15)", QuestionMark::kNone);
  record.emphBackground = ReadAnswer(console, "     Background for emphasized text (0-7)", QuestionMark::kNone);
}

void ShowPreview(Console& console, const SetupRecord& record) {
  console.Color(record.textColor, record.textBackground);
  console.Cls();
  console.Locate(5, 15);
  console.PrintLine("This is what normal text will look like.");
  console.Locate(7, 15);
  console.Color(record.emphColor, record.emphBackground);
  console.PrintLine("This is what emphasized text will look like.");
  console.Color(record.textColor, record.textBackground);
  console.PrintLine();
  console.PrintLine();
  console.PrintLine();
  console.PrintLine("Ok, how do you like the way this looks?");
  console.PrintLine("What do you want to do now?");
  console.PrintLine("\t\t1) Start over so I can make different choices.");
  console.PrintLine("\t\t2) Save this setup.");
  console.PrintLine("\t\t3) Quit this program - leave the setup the way it was.");
  // The colours are what the page shows: told in words for a kept screen.
  console.DescribeScreen({"The preview shows normal text in colour " + std::to_string(record.textColor) +
                          " on background " + std::to_string(record.textBackground) +
                          " and emphasized text in colour " + std::to_string(record.emphColor) + " on background " +
                          std::to_string(record.emphBackground) + "."});
}

// Asks below the preview until the answer is 1, 2 or 3.
std::int16_t AskChoice(Console& console) {
  for (;;) {
    console.PrintLine();
    const std::int16_t choice = ReadAnswer(console, "Enter 1, 2 or 3: ", QuestionMark::kShown);
    if (choice >= 1 && choice <= 3) return choice;
  }
}

}  // namespace

void RunSetupDialogue(Console& console) {
  for (;;) {
    SetupRecord record;  // every pass asks every question again
    ShowTitlePage(console, record);
    record.graphicsMode = AskScreenType(console);
    AskColours(console, record);
    ShowPreview(console, record);
    const std::int16_t choice = AskChoice(console);
    if (choice == 1) continue;  // start over from the title page
    if (choice == 2) {
      SaveSetupRecord(console, record, kSetupFileName);
      console.PrintLine("Ok, you can now run QX.");
    }
    console.End();  // choice 3 writes nothing
  }
}

}  // namespace qx
