// The keyboard alone: the one queue of typed keys and the F1 trap.
#include "services/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

std::vector<std::string> TakeAll(Keyboard& keyboard) {
  std::vector<std::string> taken;
  while (!keyboard.Empty()) taken.push_back(keyboard.NextKey());
  return taken;
}

TEST(KeyboardTest, KeysWaitInTheOrderTyped) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.NextKey(), "") << "nothing typed";
  for (const std::string& key : {std::string("a"), keys::kUp, keys::kF1, keys::kEnter}) keyboard.Type(key);
  EXPECT_EQ(TakeAll(keyboard), (std::vector<std::string>{"a", keys::kUp, keys::kF1, keys::kEnter}))
      << "with the trap off F1 is an ordinary key";
}

TEST(KeyboardTest, TheTrapTakesF1AwayAndRemembersOnePress) {
  Keyboard keyboard;
  keyboard.SetF1Trap(true);
  for (const std::string& key : {keys::kF1, std::string("x"), keys::kF1, std::string("y")}) keyboard.Type(key);
  EXPECT_TRUE(keyboard.F1Pending());
  EXPECT_EQ(TakeAll(keyboard), (std::vector<std::string>{"x", "y"})) << "the other keys stay in order";
  EXPECT_TRUE(keyboard.TakeF1Press()) << "two presses count once";
  EXPECT_FALSE(keyboard.TakeF1Press());
  EXPECT_FALSE(keyboard.F1Pending());
}

// An F1 typed while the trap was off and not yet taken is a press once the
// trap is on; switching the trap off forgets a press.
TEST(KeyboardTest, TurningTheTrapOnTakesAWaitingF1AndOffForgetsThePress) {
  Keyboard keyboard;
  keyboard.Type("a");
  keyboard.Type(keys::kF1);
  keyboard.SetF1Trap(true);
  EXPECT_TRUE(keyboard.F1Pending());
  EXPECT_EQ(TakeAll(keyboard), (std::vector<std::string>{"a"}));
  keyboard.SetF1Trap(false);
  EXPECT_FALSE(keyboard.F1Pending());
  EXPECT_FALSE(keyboard.TakeF1Press());
  keyboard.Type(keys::kF1);
  EXPECT_EQ(keyboard.NextKey(), keys::kF1);
}

}  // namespace
}  // namespace qx
