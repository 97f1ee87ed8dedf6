// JSON text for answers kept as data (a replay's results.json): an object
// written field by field in the order given. A single is written with the
// fewest digits that read back as that very single, a double likewise as
// that double, so a reader compares exactly the values the program holds;
// text is UTF-8 with anything that is not replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The shortest text that reads back as exactly value (as SingleText of
// csv_table.h does for a single).
std::string DoubleText(double value);

// text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

class JsonObject {
 public:
  // An object that keeps nothing: every field given to it is dropped at
  // once (what a record no one reads is written into).
  static JsonObject Ignoring() {
    JsonObject object;
    object.keeps_ = false;
    return object;
  }

  // Field names are the program's own, plain ASCII words.
  JsonObject& Single(std::string_view name, float value);
  JsonObject& Double(std::string_view name, double value);
  JsonObject& Whole(std::string_view name, long long value);
  JsonObject& Yes(std::string_view name, bool value);
  JsonObject& Text(std::string_view name, std::string_view value);
  JsonObject& Singles(std::string_view name, const std::vector<float>& values);
  JsonObject& Objects(std::string_view name, const std::vector<JsonObject>& values);
  JsonObject& Object(std::string_view name, const JsonObject& value);
  // A field whose value is JSON text already.
  JsonObject& Raw(std::string_view name, std::string_view json);

  bool Keeps() const { return keeps_; }
  void Clear() { fields_.clear(); }
  std::string ToString() const {
    std::string json;
    AppendTo(json);
    return json;
  }
  void AppendTo(std::string& json) const;

 private:
  void Name(std::string_view name);

  std::string fields_;
  bool keeps_ = true;
};

}  // namespace qx
