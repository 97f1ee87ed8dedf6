// The numbered list menu of QXMAIN: a title, the items, two help lines and
// one highlighted item that the arrow keys or a digit move and ENTER
// accepts. One routine serves both menus; they differ only in the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/main_program.h"

namespace qx {

struct MenuTitleLine {
  std::string text;
  int row;
  int col;
};

struct MenuLayout {
  std::vector<MenuTitleLine> titleLines;
  int underlineLength;  // "_" characters on the row below the last title
  int underlineCol;
  int firstItemRow;  // the row of item 1; item i is on firstItemRow + i - 1
};

const MenuLayout& MainMenuLayout();
const MenuLayout& FourierMenuLayout();

// Draws the menu in the current colours, discards up to 16 keys typed
// ahead, and returns the number (1 to items.size()) of the item that is
// highlighted when ENTER is pressed. The menu stays on the screen and the
// normal colours are current.
std::int16_t MenuSelector(MainProgram& program, const MenuLayout& layout, const std::vector<std::string>& items,
                          StepPosition where = std::source_location::current());

// The line template for items whose longest text is longestLength
// characters (at least 2 counts): "##)  \" + blanks + "\"".
std::string MenuLineTemplate(int longestLength);
// The column where every item line starts.
int MenuListColumn(const std::string& lineTemplate);

}  // namespace qx
