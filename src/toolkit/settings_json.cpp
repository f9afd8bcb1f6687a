#include "toolkit/settings_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace quendle::toolkit {
namespace {

using nlohmann::json;

// The JSON parser recurses once per level of nesting, so a file of a million brackets would
// overflow the stack; no preferences file comes near this depth.
constexpr int kMaxNesting = 100;

bool NestsTooDeeply(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// A whole number read back as a double is written as an integer again ([162,56], not
// [162.0,56.0]), so that a run with no change leaves the file as other tools wrote it.
json NumberToJson(double number) {
  constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63, exact as a double
  // -0.0 keeps its sign; NaN, infinities and numbers beyond int64 stay doubles.
  bool whole = std::trunc(number) == number && number >= -kInt64Bound && number < kInt64Bound &&
               !(number == 0 && std::signbit(number));
  if (whole) return json(static_cast<int64_t>(number));
  return json(number);
}

json ToJson(const Value& value) {
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
          return NumberToJson(v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          json list = json::array();
          for (double number : v) list.push_back(NumberToJson(number));
          return list;
        } else if constexpr (std::is_same_v<T, EmptyList>) {
          return json::array();
        } else if constexpr (std::is_same_v<T, RawJson>) {
          // RawJson normally comes from a file read; a text that is not JSON is written as null
          // so that it cannot make the whole file unreadable.
          json parsed = json::parse(v.text, nullptr, false);
          return parsed.is_discarded() ? json(nullptr) : parsed;
        } else {
          return json(v);
        }
      },
      value);
}

std::string Compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A list of `Elem`, or nothing when another kind is mixed in.
template <class Elem>
std::optional<Value> ListOf(const json& array, bool (json::*is)() const noexcept) {
  std::vector<Elem> list;
  list.reserve(array.size());
  for (const json& element : array) {
    if (!(element.*is)()) return std::nullopt;
    list.push_back(element.get<Elem>());
  }
  return Value(std::move(list));
}

Value FromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.get<double>();
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::array: {
      if (value.empty()) return EmptyList{};
      const json& first = value.front();
      std::optional<Value> list;
      if (first.is_number()) {
        list = ListOf<double>(value, &json::is_number);
      } else if (first.is_string()) {
        list = ListOf<std::string>(value, &json::is_string);
      } else if (first.is_boolean()) {
        list = ListOf<bool>(value, &json::is_boolean);
      }
      if (list) return *std::move(list);
      return RawJson{Compact(value)};
    }
    default:
      return RawJson{Compact(value)};
  }
}

}  // namespace

std::string EncodeSettings(const SettingsMap& values) {
  json object = json::object();  // std::map underneath: keys come out in ascending byte order
  for (const auto& [key, value] : values) object[key] = ToJson(value);
  std::string dumped = Compact(object);

  // In compact JSON, <, > and & can only stand inside strings (keys or texts), so every one of
  // them in the dump belongs to a string and is escaped there.
  std::string text;
  text.reserve(dumped.size() + 1);
  for (char c : dumped) {
    switch (c) {
      case '<':
        text += "\\u003c";
        break;
      case '>':
        text += "\\u003e";
        break;
      case '&':
        text += "\\u0026";
        break;
      default:
        text += c;
    }
  }
  text += '\n';
  return text;
}

base::Result<SettingsMap> DecodeSettings(std::string_view text) {
  if (NestsTooDeeply(text)) {
    return base::Fail("JSON nested deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  json parsed;
  try {
    parsed = json::parse(text);
  } catch (const json::exception& e) {
    return base::Fail(e.what());
  }
  if (!parsed.is_object()) {
    return base::Fail(std::string("the file holds a JSON ") + parsed.type_name() +
                      ", not a JSON object");
  }
  SettingsMap values;
  for (const auto& [key, value] : parsed.items()) values.emplace(key, FromJson(value));
  return values;
}

}  // namespace quendle::toolkit
