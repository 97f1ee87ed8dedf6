/*
 * Loads the setup record, shows the main menu in its colours and turns the choice into a started
 * program or a Next value. The record comes first because the colours and the topic programs'
 * location are read from it.
 */
#include "shell/start_up.h"

#include <string>
#include <vector>

#include "shell/menu_selector.h"

namespace qx {

// Topic 5 at location 2 gives "B:TOPIC5.EXE"; location 0 gives an empty name, which RunStartUp
// answers with the refusal.
std::string TopicProgramAt(int topic, int location) {
  const std::string name = "TOPIC" + std::to_string(topic) + ".EXE";
  if (location == 1) return name;
  if (location == 2) return "B:" + name;
  return {};
}

void RefuseWithoutSetup(MainProgram& program) {
  Console& console = program.console;
  console.PrintLine("You must run QXNSTAL first.");
  console.WaitForReturn("Hit <RETURN> to quit.");
  console.End();
}

Next RunStartUp(MainProgram& program) {
  Console& console = program.console;
  LoadSetupRecord(console, program.setup);
  console.Screen(0);
  SetNormalColours(program);
  console.Cls();
  const std::vector<std::string> items = {"Circuit Design Utilities",         "Systems, Poles & Zeros",
                                          "Passive and Active Filter Design", "Fourier Analysis",
                                          "Switched Cap & Digital Filters",   "Return to DOS"};
  const int choice = MenuSelector(program, MainMenuLayout(), items);
  console.Cls();
  switch (choice) {
    case 1:
      // RunProgram does not return, so control never falls into the next case.
      console.RunProgram("TOPIC1.EXE");
    case 2:
      console.RunProgram("TOPIC2.EXE");
    case 3:
    case 5: {
      const std::string name = TopicProgramAt(choice, program.setup.location);
      // The refusal ends the program, so RunProgram is not reached with an empty name.
      if (name.empty()) RefuseWithoutSetup(program);
      console.RunProgram(name);
    }
    case 4:
      return Next::kFourierMenu;
    default:
      return Next::kEnd;
  }
}

}  // namespace qx
