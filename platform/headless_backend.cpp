#include "platform/headless_backend.h"

#include <map>
#include <stdexcept>

namespace qx {

std::vector<std::string> ParseKeyScript(std::string_view script) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"ENTER", keys::kEnter}, {"ESC", keys::kEscape}, {"BS", keys::kBackspace}, {"TAB", "\t"},
      {"UP", keys::kUp},       {"DOWN", keys::kDown},  {"LEFT", keys::kLeft},    {"RIGHT", keys::kRight},
      {"HOME", keys::kHome},   {"END", keys::kEnd},    {"DEL", keys::kDelete},   {"CTRLC", "\x03"},
      {"CTRLP", keys::kCtrlP}, {"LBRACE", "{"},
  };
  std::vector<std::string> result;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      result.emplace_back(1, script[i]);
      continue;
    }
    const std::size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name in script");
    const std::string_view name = script.substr(i + 1, close - i - 1);
    if (auto it = named.find(name); it != named.end()) {
      result.push_back(it->second);
    } else if (name.size() >= 2 && name[0] == 'F' && std::stoi(std::string(name.substr(1))) >= 1 &&
               std::stoi(std::string(name.substr(1))) <= 10) {
      result.push_back(keys::FunctionKey(std::stoi(std::string(name.substr(1)))));
    } else {
      throw std::invalid_argument("unknown key name in script: " + std::string(name));
    }
    i = close;
  }
  return result;
}

HeadlessBackend::HeadlessBackend(std::string_view script) { Script(script); }

void HeadlessBackend::Script(std::string_view script) {
  for (auto& key : ParseKeyScript(script)) script_.push_back(std::move(key));
}

void HeadlessBackend::TypeAhead(std::string_view script) {
  for (auto& key : ParseKeyScript(script)) typed_.push_back(std::move(key));
}

void HeadlessBackend::Present(const ScreenModel& model) { lastPresented_ = model; }

std::string HeadlessBackend::PollKey() {
  if (typed_.empty()) return {};
  std::string key = typed_.front();
  typed_.pop_front();
  return key;
}

std::string HeadlessBackend::WaitKey() {
  if (!typed_.empty()) return PollKey();
  if (script_.empty()) throw ScriptExhausted{};
  std::string key = script_.front();
  script_.pop_front();
  return key;
}

}  // namespace qx
