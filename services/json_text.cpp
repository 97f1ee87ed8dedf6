/*
 * Builds JSON text by appending: a field method adds name and value to one string of
 * comma-separated fields, and AppendTo puts the braces round a copy, so fields can still be added
 * afterwards. A nested object is copied as text when added; what it gains later does not reach its
 * parent. An object that keeps nothing drops a field before formatting it.
 */
#include "services/json_text.h"

#include <charconv>

namespace qx {

namespace {

// The length of the UTF-8 character that starts at text[at], 0 when none
// starts there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (byte >= 0xC2 && byte <= 0xDF) {
    length = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    length = 3;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  // A character cut off by the end of text counts as none, which also keeps the loop below within
  // text.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A number's shortest text that reads back as it, straight onto json.
template <typename Number>
void AppendNumber(std::string& json, Number value) {
  // Room for the longest result: a double takes at most 24 characters, as in
  // -2.2250738585072014e-308, a long long at most 20.
  char text[32];
  json.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

std::string DoubleText(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 15];
    } else if (byte < 0x80) {
      json += static_cast<char>(byte);
    } else if (const std::size_t length = Utf8Length(text, at); length > 0) {
      json.append(text.substr(at, length));
      // The loop's own ++at steps over the last byte: for a three-byte character at 4, at becomes
      // 6 here and 7 next.
      at += length - 1;
    } else {
      // One replacement for one bad byte; reading resumes at the very next byte, so valid text
      // after it survives.
      json += "\xEF\xBF\xBD";
    }
  }
  json += '"';
  return json;
}

void JsonObject::Name(std::string_view name) {
  // The names are the program's own, plain ASCII: nothing to escape.
  if (!fields_.empty()) fields_ += ',';
  fields_ += '"';
  fields_ += name;
  fields_ += '"';
  fields_ += ':';
}

void JsonObject::AppendTo(std::string& json) const {
  json += '{';
  json += fields_;
  json += '}';
}

// The value must stay a float up to AppendNumber: 0.1f gives 0.1, but widened to double it would
// give 0.10000000149011612.
JsonObject& JsonObject::Single(std::string_view name, float value) {
  if (!keeps_) return *this;
  Name(name);
  AppendNumber(fields_, value);
  return *this;
}

JsonObject& JsonObject::Double(std::string_view name, double value) {
  if (!keeps_) return *this;
  Name(name);
  AppendNumber(fields_, value);
  return *this;
}

JsonObject& JsonObject::Whole(std::string_view name, long long value) {
  if (!keeps_) return *this;
  Name(name);
  AppendNumber(fields_, value);
  return *this;
}

JsonObject& JsonObject::Yes(std::string_view name, bool value) { return Raw(name, value ? "true" : "false"); }

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
  // Raw makes this test too; making it here first spares escaping a text that would be dropped.
  if (!keeps_) return *this;
  return Raw(name, JsonString(value));
}

JsonObject& JsonObject::Singles(std::string_view name, const std::vector<float>& values) {
  if (!keeps_) return *this;
  Name(name);
  fields_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) fields_ += ',';
    AppendNumber(fields_, values[i]);
  }
  fields_ += ']';
  return *this;
}

// An element that keeps nothing still takes its place, as {}; an empty vector gives [].
JsonObject& JsonObject::Objects(std::string_view name, const std::vector<JsonObject>& values) {
  if (!keeps_) return *this;
  Name(name);
  fields_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) fields_ += ',';
    values[i].AppendTo(fields_);
  }
  fields_ += ']';
  return *this;
}

JsonObject& JsonObject::Object(std::string_view name, const JsonObject& value) {
  if (!keeps_) return *this;
  Name(name);
  value.AppendTo(fields_);
  return *this;
}

// json goes in unchecked, so it must be one complete JSON value.
JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
  if (!keeps_) return *this;
  Name(name);
  fields_.append(json);
  return *this;
}

}  // namespace qx
