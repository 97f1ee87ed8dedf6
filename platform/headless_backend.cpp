/*
 * Translates between key scripts and the key strings a program receives, and plays such keys back
 * in place of a keyboard. Two queues hold the input: typed_ is served to polls and waits alike,
 * while script_ is served to waits alone, so a program that polls does not use up its script. Keys
 * set for a later poll move into typed_ when the poll count reaches them. A wait that finds both
 * queues empty asks source_ for more script and throws ScriptExhausted once there is none.
 */
#include "platform/headless_backend.h"

#include <charconv>
#include <map>
#include <stdexcept>

namespace qx {

namespace {

// The keys with a name of their own, in braces.
const std::map<std::string, std::string, std::less<>>& NamedKeys() {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"ENTER", keys::kEnter}, {"ESC", keys::kEscape},    {"BS", keys::kBackspace},      {"TAB", "\t"},
      {"UP", keys::kUp},       {"DOWN", keys::kDown},     {"LEFT", keys::kLeft},         {"RIGHT", keys::kRight},
      {"HOME", keys::kHome},   {"END", keys::kEnd},       {"DEL", keys::kDelete},        {"INS", keys::kInsert},
      {"PGUP", keys::kPageUp}, {"PGDN", keys::kPageDown}, {"SHIFTTAB", keys::kShiftTab}, {"CTRLC", "\x03"},
      {"CTRLP", keys::kCtrlP}, {"LBRACE", "{"},
  };
  return named;
}

// The key a name in braces stands for; "" when the name is unknown.
std::string NamedKey(std::string_view name) {
  const auto& named = NamedKeys();
  if (auto it = named.find(name); it != named.end()) return it->second;
  if (name.size() == 6 && name.starts_with("CTRL-") && name[5] >= 'A' && name[5] <= 'Z') {
    return keys::ControlKey(name[5]);
  }
  if (name.size() == 5 && name.starts_with("ALT-")) return keys::AltKey(name[4]);
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The whole rest of the name must be digits: {F1X} stops early and {F13} is out of range, so
    // both are unknown, while {F01} passes as F1.
    if (error == std::errc{} && end == name.data() + name.size() && n >= 1 && n <= 12) return keys::FunctionKey(n);
  }
  return "";
}

}  // namespace

std::string KeyScriptText(const std::string& key) {
  // A lone '{' can't stand for itself, as it would open a name when parsed again; it comes out as
  // {LBRACE} from the table below.
  if (key.size() == 1 && key[0] != '{' && (static_cast<unsigned char>(key[0]) >= 32) && key[0] != 127) return key;
  // The table goes before the control letters, so byte 3 becomes {CTRLC} and a tab {TAB}, not
  // {CTRL-C} and {CTRL-I}.
  for (const auto& [name, named] : NamedKeys()) {
    if (named == key) return "{" + name + "}";
  }
  if (key.size() == 1 && key[0] >= 1 && key[0] <= 26) return std::string("{CTRL-") + static_cast<char>('A' + key[0] - 1) + "}";
  for (int n = 1; n <= 12; ++n) {
    if (key == keys::FunctionKey(n)) return "{F" + std::to_string(n) + "}";
  }
  for (char ch : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    if (key == keys::AltKey(ch)) return std::string("{ALT-") + ch + "}";
  }
  return "";
}

std::vector<std::string> ParseKeyScript(std::string_view script) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      result.emplace_back(1, script[i]);
      continue;
    }
    const std::size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name in script");
    const std::string_view name = script.substr(i + 1, close - i - 1);
    std::string key = NamedKey(name);
    if (key.empty()) throw std::invalid_argument("unknown key name in script: " + std::string(name));
    result.push_back(std::move(key));
    // Continues after the brace: in "a{UP}b" the name opens at 1 and closes at 4, so the loop goes
    // on with 'b' at 5.
    i = close;
  }
  return result;
}

HeadlessBackend::HeadlessBackend(std::string_view script) { Script(script); }

void HeadlessBackend::Script(std::string_view script) {
  // Parsing finishes before the first push, so a script that throws leaves the queue as it was.
  for (auto& key : ParseKeyScript(script)) script_.push_back(std::move(key));
}

void HeadlessBackend::TypeAhead(std::string_view script) {
  for (auto& key : ParseKeyScript(script)) typed_.push_back(std::move(key));
}

void HeadlessBackend::TypeAheadAtPoll(int poll, std::string_view script) {
  // Counted from now: after 3 polls, a poll of 2 is stored as 5, and the second poll from here
  // delivers the keys.
  typedLater_.push_back({polls_ + poll, ParseKeyScript(script)});
}

void HeadlessBackend::Present(const ScreenModel& model) {
  if (keepPresented_) lastPresented_ = model;
}

bool HeadlessBackend::PollKeys() {
  std::string key = PollKey();
  if (key.empty()) return false;
  Typed(std::move(key));
  return true;
}

void HeadlessBackend::WaitKeys() { Typed(WaitKey()); }

std::string HeadlessBackend::PollKey() {
  ++polls_;
  // Keys whose look has come are typed now, in the order they were given.
  for (auto later = typedLater_.begin(); later != typedLater_.end();) {
    if (later->poll > polls_) {
      ++later;
      continue;
    }
    for (auto& key : later->keys) typed_.push_back(std::move(key));
    later = typedLater_.erase(later);
  }
  return TakeTyped();
}

std::string HeadlessBackend::TakeTyped() {
  if (typed_.empty()) return {};
  std::string key = typed_.front();
  typed_.pop_front();
  return key;
}

std::string HeadlessBackend::WaitKey() {
  if (!typed_.empty()) return TakeTyped();
  // An empty part leaves script_ empty and asks again; a missing part drops the source for good.
  while (script_.empty() && source_) {
    std::optional<std::string> part = source_();
    if (!part) {
      source_ = nullptr;
    } else {
      Script(*part);
    }
  }
  if (script_.empty()) throw ScriptExhausted{};
  std::string key = script_.front();
  script_.pop_front();
  return key;
}

}  // namespace qx
