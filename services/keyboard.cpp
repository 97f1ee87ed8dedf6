/*
 * Builds the strings for special keys and queues typed ones in order; Type and SetF1Trap both put
 * keys through Trapped, so a withheld F1 is recorded at that moment, not when TakeF1Press reports
 * it.
 */
#include "services/keyboard.h"

#include <algorithm>

namespace qx {

namespace keys {
std::string FunctionKey(int n) {
  if (n == 11) return kF11;
  if (n == 12) return kF12;
  return std::string(1, '\0') + static_cast<char>(58 + n);
}

std::string ControlKey(char letter) {
  if (letter == 'F') return kF1;
  return std::string(1, static_cast<char>(letter - 'A' + 1));
}

std::string AltKey(char ch) {
  // The letters in the order of their scan codes, row by row of the keyboard.
  static constexpr struct {
    const char* letters;
    int firstScanCode;
  } kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (const auto& row : kRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      // For Alt-D, d is at index 2 of the row from 30, so the scan code is 32.
      if (row.letters[i] == ch) return std::string(1, '\0') + static_cast<char>(row.firstScanCode + i);
    }
  }
  return "";
}
}  // namespace keys

bool Keyboard::Trapped(const std::string& key) {
  if (!trapOn_ || key != keys::kF1) return false;
  // A flag, not a count: several F1s before the next TakeF1Press make one press.
  f1Pending_ = true;
  RecordTaken(key);
  return true;
}

void Keyboard::Type(std::string key) {
  if (!Trapped(key)) typed_.push_back(std::move(key));
}

std::string Keyboard::NextKey() {
  if (typed_.empty()) return {};
  std::string key = std::move(typed_.front());
  typed_.pop_front();
  return key;
}

void Keyboard::SetF1Trap(bool on) {
  trapOn_ = on;
  f1Pending_ = false;
  // Both flags must be set before this: Trapped reads trapOn_ and sets f1Pending_ again for an F1
  // found waiting.
  std::erase_if(typed_, [this](const std::string& key) { return Trapped(key); });
}

bool Keyboard::TakeF1Press() {
  const bool pending = f1Pending_;
  f1Pending_ = false;
  return pending;
}

}  // namespace qx
