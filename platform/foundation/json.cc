#include "platform/foundation/json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

Value fromElement(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      simdjson::dom::object object = element.get_object().value_unsafe();
      Dictionary dict;
      dict.reserve(object.size());
      for (auto field : object) dict.set(std::string(field.key), fromElement(field.value));
      return Value(std::move(dict));
    }
    case element_type::ARRAY: {
      simdjson::dom::array array = element.get_array().value_unsafe();
      Array items;
      items.reserve(array.size());
      for (auto item : array) items.push_back(fromElement(item));
      return Value(std::move(items));
    }
    case element_type::STRING:
      return Value(std::string(element.get_string().value_unsafe()));
    case element_type::INT64:
      return Value(static_cast<long long>(element.get_int64().value_unsafe()));
    case element_type::UINT64:
      return Value(static_cast<unsigned long long>(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Value(element.get_double().value_unsafe());
    case element_type::BOOL:
      return Value(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return Value();
  }
  return Value();
}

bool isValidMember(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
    case Value::Kind::String:
      return true;
    case Value::Kind::Double:
      return std::isfinite(*value.asDouble());
    case Value::Kind::Array:
      return std::all_of(value.asArray()->begin(), value.asArray()->end(), isValidMember);
    case Value::Kind::Dictionary:
      for (const auto& [key, member] : *value.asDictionary()) {
        if (!isValidMember(member)) return false;
      }
      return true;
    default:
      return false;
  }
}

class Writer {
 public:
  explicit Writer(unsigned options) : options_(options) {}

  void write(const Value& value, int depth) {
    switch (value.kind()) {
      case Value::Kind::Null:
        out_ += "null";
        break;
      case Value::Kind::Bool:
        out_ += *value.asBool() ? "true" : "false";
        break;
      case Value::Kind::Integer:
      case Value::Kind::Unsigned:
      case Value::Kind::Double:
        writeNumber(value);
        break;
      case Value::Kind::String:
        writeString(*value.asString());
        break;
      case Value::Kind::Array:
        writeArray(*value.asArray(), depth);
        break;
      case Value::Kind::Dictionary:
        writeDictionary(*value.asDictionary(), depth);
        break;
      default:
        break;  // excluded by isValidJSONObject
    }
  }

  std::string take() { return std::move(out_); }

 private:
  bool pretty() const { return options_ & JSONSerialization::prettyPrinted; }

  void newline(int depth) {
    if (!pretty()) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  void writeNumber(const Value& value) {
    char buffer[64];
    std::to_chars_result result{};
    if (auto i = value.asInt64()) {
      result = std::to_chars(buffer, buffer + sizeof buffer, *i);
    } else if (value.kind() == Value::Kind::Unsigned) {
      // Only reached for values above the signed range.
      result = std::to_chars(buffer, buffer + sizeof buffer,
                             static_cast<unsigned long long>(*value.asNumber()));
    } else {
      double d = *value.asDouble();
      if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(d));
      } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, d);
      }
    }
    out_.append(buffer, result.ptr);
  }

  void writeString(std::string_view text) { JSONSerialization::appendQuoted(out_, text); }

  void writeArray(const Array& array, int depth) {
    out_ += '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i) out_ += ',';
      newline(depth + 1);
      write(array[i], depth + 1);
    }
    if (!array.empty()) newline(depth);
    out_ += ']';
  }

  void writeDictionary(const Dictionary& dict, int depth) {
    std::vector<const Dictionary::Entry*> entries;
    entries.reserve(dict.size());
    for (const auto& entry : dict) entries.push_back(&entry);
    if (options_ & JSONSerialization::sortedKeys) {
      std::sort(entries.begin(), entries.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
    }
    out_ += '{';
    bool first = true;
    for (const auto* entry : entries) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      writeString(entry->first);
      out_ += pretty() ? " : " : ":";
      write(entry->second, depth + 1);
    }
    if (!entries.empty()) newline(depth);
    out_ += '}';
  }

  unsigned options_;
  std::string out_;
};

}  // namespace

std::optional<Value> JSONSerialization::jsonObject(std::string_view text) {
  thread_local simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
  return fromElement(root);
}

std::optional<Value> JSONSerialization::jsonObject(std::string_view text, unsigned options,
                                                   Error* error) {
  auto fail = [&](const char* why) -> std::optional<Value> {
    if (error) {
      *error = Error{NSCocoaErrorDomain, NSPropertyListReadCorruptError, {}};
      error->userInfo.set(NSDebugDescriptionErrorKey, why);
      error->userInfo.set(
          NSLocalizedDescriptionKey,
          "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    return std::nullopt;
  };
  std::optional<Value> value = jsonObject(text);
  if (!value) return fail("The given data was not valid JSON.");
  if (!(options & fragmentsAllowed) && value->kind() != Value::Kind::Array &&
      value->kind() != Value::Kind::Dictionary) {
    return fail(
        "JSON text did not start with array or object and option to allow fragments not set.");
  }
  return value;
}

bool JSONSerialization::isValidJSONObject(const Value& value, unsigned options) {
  if (!(options & fragmentsAllowed) && value.kind() != Value::Kind::Array &&
      value.kind() != Value::Kind::Dictionary) {
    return false;
  }
  return isValidMember(value);
}

namespace {

// Whether any of the eight bytes in `word` must be escaped in a JSON string: a control character
// (below 0x20), a double quote, a backslash, or "/" when `slash`. Bit tricks on whole words: a
// byte b is below n (n <= 0x80) exactly when (b - n) borrows into its top bit while b's own top
// bit is clear.
bool wordNeedsEscape(std::uint64_t word, bool slash) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, tops = 0x8080808080808080ULL;
  auto zeroByte = [&](std::uint64_t x) { return (x - ones) & ~x & tops; };
  const std::uint64_t control = (word - 0x20 * ones) & ~word & tops;
  const std::uint64_t quote = zeroByte(word ^ ('"' * ones));
  const std::uint64_t backslash = zeroByte(word ^ ('\\' * ones));
  const std::uint64_t solidus = slash ? zeroByte(word ^ ('/' * ones)) : 0;
  return (control | quote | backslash | solidus) != 0;
}

}  // namespace

void JSONSerialization::appendQuoted(std::string& out, std::string_view text, bool escapeSlash) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the characters not yet copied, which need no escape
  std::size_t i = 0;
  while (i < text.size()) {
    // Skips eight plain characters at a time.
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!wordNeedsEscape(word, escapeSlash)) {
        i += 8;
        continue;
      }
    }
    const char c = text[i];
    const bool plain = static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' &&
                       (c != '/' || !escapeSlash);
    ++i;
    if (plain) continue;
    out.append(text.data() + run, i - 1 - run);
    run = i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '/':
        out += "\\/";
        break;
      default: {
        static const char* hex = "0123456789abcdef";
        out += "\\u00";
        out += hex[(c >> 4) & 0xf];
        out += hex[c & 0xf];
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

Value JSONSerialization::printable(const Value& value,
                                   const std::function<Value(const Date&)>& date) {
  switch (value.kind()) {
    case Value::Kind::Array: {
      Array items;
      items.reserve(value.asArray()->size());
      for (const auto& item : *value.asArray()) items.push_back(printable(item, date));
      return items;
    }
    case Value::Kind::Dictionary: {
      Dictionary dictionary;
      for (const auto& [key, member] : *value.asDictionary()) {
        dictionary.set(key, printable(member, date));
      }
      return dictionary;
    }
    case Value::Kind::Data:
      return "<" + std::to_string(value.asData()->size()) + " bytes>";
    case Value::Kind::Date:
      return date ? date(*value.asDate()) : Value(value.asDate()->secondsSince1970);
    case Value::Kind::Object:
      return value.asObject()->description;
    case Value::Kind::Double:
      return std::isfinite(*value.asDouble()) ? value : Value(nullptr);
    default:
      return value;
  }
}

std::optional<std::string> JSONSerialization::data(const Value& value, unsigned options) {
  if (!isValidJSONObject(value, options)) return std::nullopt;
  Writer writer(options);
  writer.write(value, 0);
  return writer.take();
}

std::optional<std::string> JSONSerialization::data(const Value& value, unsigned options,
                                                   Error* error) {
  std::optional<std::string> text = data(value, options);
  if (!text && error) {
    *error = Error{NSCocoaErrorDomain, NSPropertyListWriteInvalidError, {}};
    error->userInfo.set(NSDebugDescriptionErrorKey, "Invalid type in JSON write.");
    error->userInfo.set(
        NSLocalizedDescriptionKey,
        "The data couldn\u2019t be written because it isn\u2019t in the correct format.");
  }
  return text;
}

}  // namespace platform
