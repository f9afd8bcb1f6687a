#include "api/client/response_decoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quendle::api::client {
namespace {

// Keeps the members in document order, so "the last of several matches" is well defined.
using Json = nlohmann::ordered_json;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a \uXXXX escape at text[i], or -1 when there is none.
long EscapedUnit(std::string_view text, size_t i) {
  if (text.size() - i < 6 || text[i] != '\\' || text[i + 1] != 'u') return -1;
  for (size_t k = 2; k < 6; ++k) {
    if (!IsHex(text[i + k])) return -1;
  }
  return std::stol(std::string(text.substr(i + 2, 4)), nullptr, 16);
}

// The parser refuses a whole answer for one invalid UTF-8 byte or one lone surrogate escape
// (\ud800 not followed by a low one). Each of them becomes U+FFFD, so the rest of the
// transcript survives; everything else is left for the parser to judge.
std::string Repaired(std::string_view body) {
  const std::string valid = base::ValidUtf8(body);
  std::string out;
  out.reserve(valid.size());
  bool inString = false;
  for (size_t i = 0; i < valid.size();) {
    const char c = valid[i];
    if (!inString || c != '\\') {
      if (c == '"') inString = !inString;
      out += c;
      ++i;
      continue;
    }
    const long unit = EscapedUnit(valid, i);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const long next = high ? EscapedUnit(valid, i + 6) : -1;
    size_t length = 2;  // any other escape: the backslash and the character after it
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      length = 12;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\\ufffd";
      i += 6;
      continue;
    } else if (unit >= 0) {
      length = 6;
    }
    out.append(valid, i, std::min(length, valid.size() - i));
    i += length;
  }
  return out;
}

std::string Shown(const Json& value) {
  std::string text = value.dump();
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

base::Error WrongType(const std::string& path, std::string_view want, const Json& value) {
  std::string got = value.type_name();
  if (value.is_number()) got = "number " + Shown(value);
  const std::string where = path.empty() ? "the answer" : "\"" + path + "\"";
  return base::Error(where + ": want " + std::string(want) + ", got " + got);
}

// Reads the members of one JSON object into a record; the first type error sticks.
class ObjectReader {
 public:
  ObjectReader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

  // The value for `name`: the exact member, else the last one equal to it without regard to
  // case, else nullptr. Null counts as missing.
  const Json* Find(std::string_view name) const {
    const Json* match = nullptr;
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (it.key() == name) {
        match = &it.value();
        break;
      }
      if (base::EqualsNoCase(it.key(), name)) match = &it.value();
    }
    return match != nullptr && !match->is_null() ? match : nullptr;
  }

  std::string PathOf(std::string_view name) const {
    return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
  }

  void String(std::string_view name, std::string& out) {
    if (const Json* v = Find(name)) {
      if (!v->is_string()) return Fail(WrongType(PathOf(name), "a string", *v));
      out = v->get<std::string>();
    }
  }
  void Number(std::string_view name, double& out) {
    if (const Json* v = Find(name)) {
      if (!v->is_number()) return Fail(WrongType(PathOf(name), "a number", *v));
      out = v->get<double>();
    }
  }
  void Bool(std::string_view name, bool& out) {
    if (const Json* v = Find(name)) {
      if (!v->is_boolean()) return Fail(WrongType(PathOf(name), "a boolean", *v));
      out = v->get<bool>();
    }
  }
  void Integer(std::string_view name, int64_t& out) {
    if (const Json* v = Find(name)) ReadInteger(*v, PathOf(name), out);
  }
  void IntegerList(std::string_view name, std::vector<int64_t>& out) {
    const Json* v = Find(name);
    if (v == nullptr) return;
    if (!v->is_array()) return Fail(WrongType(PathOf(name), "a list", *v));
    out.assign(v->size(), 0);
    for (size_t i = 0; i < v->size(); ++i) {
      const Json& item = (*v)[i];
      if (!item.is_null()) ReadInteger(item, PathOf(name) + "[" + std::to_string(i) + "]", out[i]);
    }
  }
  // Each element of the list `name` is an object decoded by `decode(reader, element)`.
  template <class T, class Decode>
  void ObjectList(std::string_view name, std::vector<T>& out, Decode decode) {
    const Json* v = Find(name);
    if (v == nullptr) return;
    if (!v->is_array()) return Fail(WrongType(PathOf(name), "a list", *v));
    out.assign(v->size(), T{});
    for (size_t i = 0; i < v->size() && !error_; ++i) {
      const Json& item = (*v)[i];
      const std::string path = PathOf(name) + "[" + std::to_string(i) + "]";
      if (item.is_null()) continue;
      if (!item.is_object()) return Fail(WrongType(path, "an object", item));
      ObjectReader element(item, path);
      decode(element, out[i]);
      if (element.error_) return Fail(*element.error_);
    }
  }

  const std::optional<base::Error>& Error() const { return error_; }

 private:
  void ReadInteger(const Json& v, const std::string& path, int64_t& out) {
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return Fail(WrongType(path, "a 64-bit integer", v));
      }
      out = static_cast<int64_t>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
      out = v.get<int64_t>();
    } else {
      return Fail(WrongType(path, "a 64-bit integer", v));
    }
  }
  void Fail(base::Error error) {
    if (!error_) error_ = std::move(error);
  }

  const Json& object_;
  std::string path_;
  std::optional<base::Error> error_;
};

void DecodeSegment(ObjectReader& r, Segment& s) {
  r.Integer("id", s.Id);
  r.Integer("seek", s.Seek);
  r.Number("start", s.Start);
  r.Number("end", s.End);
  r.String("text", s.Text);
  r.IntegerList("tokens", s.Tokens);
  r.Number("temperature", s.Temperature);
  r.Number("avg_logprob", s.AvgLogprob);
  r.Number("compression_ratio", s.CompressionRatio);
  r.Number("no_speech_prob", s.NoSpeechProb);
  r.Bool("transient", s.Transient);
}

void DecodeWord(ObjectReader& r, Word& w) {
  r.String("word", w.Text);
  r.Number("start", w.Start);
  r.Number("end", w.End);
}

// nlohmann prefixes its texts with "[json.exception.parse_error.101] "; the rest says it all.
std::string ParseErrorText(const std::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    const size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// The answer's first JSON value as an object reader's source: EOF for a blank body, the parser's
// text for broken JSON. A JSON null reads as an empty object.
base::Result<Json> ParseAnswer(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return base::Fail("EOF");
  Json value;
  try {
    // The stream form reads the first JSON value and stops there; trailing text stays unread.
    std::istringstream in{Repaired(body)};
    in >> value;
  } catch (const std::exception& e) {
    return base::Fail(ParseErrorText(e));
  }
  if (value.is_null()) return Json::object();
  if (!value.is_object()) return base::Fail(WrongType("", "an object", value));
  return value;
}

}  // namespace

base::Result<TranscriptionResponse> DecodeTranscriptionResponse(std::string_view body) {
  auto value = ParseAnswer(body);
  if (!value) return base::Fail(value.error());

  TranscriptionResponse response;
  ObjectReader r(*value, "");
  r.String("task", response.Task);
  r.String("language", response.Language);
  r.Number("duration", response.Duration);
  r.ObjectList("segments", response.Segments, DecodeSegment);
  r.ObjectList("words", response.Words, DecodeWord);
  r.String("text", response.Text);
  if (r.Error()) return base::Fail(*r.Error());
  return response;
}

base::Result<TranscriptionResponse> DecodeOpenAIResponse(std::string_view body) {
  auto value = ParseAnswer(body);
  if (!value) return base::Fail(value.error());

  ObjectReader r(*value, "");
  if (r.Find("text") == nullptr) return base::Fail("the answer has no \"text\"");
  TranscriptionResponse response;
  r.String("text", response.Text);
  if (r.Error()) return base::Fail(*r.Error());
  return response;
}

}  // namespace quendle::api::client
