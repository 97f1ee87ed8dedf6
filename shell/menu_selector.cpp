#include "shell/menu_selector.h"

#include <algorithm>
#include <string_view>

#include "services/numbers.h"

namespace qx {

namespace {

// The menu looks only at the last character of a key: of an arrow its scan
// code (72 for Up, 80 for Down), so the letters "H" and "P" move the
// highlight too.
int LastCode(std::string_view key) { return static_cast<unsigned char>(key.back()); }
constexpr int kTypeAheadDiscarded = 16;
// The item's text follows its number field and two blanks ("##)  ").
constexpr int kItemTextOffset = 5;

}  // namespace

const MenuLayout& MainMenuLayout() {
  static const MenuLayout layout{{{"QX - Circuit and Systems Design", 2, 24}, {"MAIN MENU", 4, 34}}, 46, 17, 10};
  return layout;
}

const MenuLayout& FourierMenuLayout() {
  static const MenuLayout layout{{{"4. FOURIER ANALYSIS", 2, 30}}, 40, 20, 7};
  return layout;
}

std::string MenuLineTemplate(int longestLength) {
  return "##)  \\" + std::string(static_cast<std::size_t>(std::max(longestLength, 2) - 1), ' ') + "\\";
}

int MenuListColumn(const std::string& lineTemplate) {
  return ToInteger(40.0 - static_cast<double>(lineTemplate.size()) / 2.0);
}

std::int16_t MenuSelector(MainProgram& program, const MenuLayout& layout, const std::vector<std::string>& items,
                          StepPosition where) {
  Console& console = program.console;
  const int count = static_cast<int>(items.size());

  console.Cls();
  for (const MenuTitleLine& title : layout.titleLines) {
    console.Locate(title.row, title.col);
    console.PrintLine(title.text);
  }
  console.Locate(std::nullopt, layout.underlineCol);
  console.PrintLine(std::string(static_cast<std::size_t>(layout.underlineLength), '_'));
  console.Locate(22, 17);
  console.PrintLine("Use up and down ARROWS or type a NUMBER to move,");
  console.Locate(23, 28);
  console.PrintLine("then hit ENTER to accept.");
  for (int i = 0; i < kTypeAheadDiscarded; ++i) console.InKey();

  int selection = 1;
  int longestLength = 2;
  for (const std::string& item : items) longestLength = std::max(longestLength, static_cast<int>(item.size()));
  const std::string lineTemplate = MenuLineTemplate(longestLength);
  const int listColumn = MenuListColumn(lineTemplate);
  auto locateItem = [&](int i) { console.Locate(layout.firstItemRow + i - 1, listColumn); };
  auto printItem = [&](int i) {
    console.PrintWithTemplate(lineTemplate, {static_cast<double>(i), items[static_cast<std::size_t>(i - 1)]});
    console.NewLine();
  };
  for (int i = 1; i <= count; ++i) {
    locateItem(i);
    printItem(i);
  }

  for (;;) {
    // The cursor goes to the line before the colours change, so an
    // emphasized pair the screen rejects is reported below that line.
    locateItem(selection);
    SetEmphasizedColours(program, where);
    printItem(selection);
    SetNormalColours(program, where);
    const int previous = selection;

    while (selection == previous) {
      // A screen reader speaks the line where the cursor stands: it is
      // left on the first character of the highlighted item's text.
      console.SetReadingPosition(layout.firstItemRow + selection - 1, listColumn + kItemTextOffset);
      // WaitKey blocks until a key is there; a non-empty key text always
      // comes back.
      const std::string key = console.WaitKey();
      const int code = LastCode(key);
      if (code == LastCode(keys::kUp)) {
        if (--selection < 1) selection = count;
      } else if (code == LastCode(keys::kDown)) {
        if (++selection > count) selection = 1;
      } else if (code == LastCode(keys::kEnter)) {
        return static_cast<std::int16_t>(selection);
      } else if (code - 48 < 1 || code - 48 > count) {
        console.Print("\a");
        console.NewLine();
      } else {
        selection = code - 48;
      }
    }
    locateItem(previous);
    printItem(previous);
  }
}

}  // namespace qx
