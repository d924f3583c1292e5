#include "platform/foundation/json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/foundation/text.h"

namespace platform {

namespace detail {

// Fills values straight from simdjson's parsed document: each text is constructed once, in its
// place, and each container's storage is reserved at its exact size before its members are
// built into it.
class JSONValueBuilder {
 public:
  static void build(simdjson::dom::element element, Value& out) {
    using simdjson::dom::element_type;
    switch (element.type()) {
      case element_type::OBJECT:
        buildDictionary(element.get_object().value_unsafe(), out);
        break;
      case element_type::ARRAY: {
        simdjson::dom::array array = element.get_array().value_unsafe();
        Array& items = out.storage_.emplace<Array>();
        items.reserve(array.size());
        for (auto item : array) build(item, items.emplace_back());
        break;
      }
      case element_type::STRING: {
        const std::string_view text = element.get_string().value_unsafe();
        out.storage_.emplace<std::string>(text.data(), text.size());
        break;
      }
      case element_type::INT64:
        out.storage_.emplace<std::int64_t>(element.get_int64().value_unsafe());
        break;
      case element_type::UINT64:
        out = Value(static_cast<unsigned long long>(element.get_uint64().value_unsafe()));
        break;
      case element_type::DOUBLE:
        out.storage_.emplace<double>(element.get_double().value_unsafe());
        break;
      case element_type::BOOL:
        out.storage_.emplace<bool>(element.get_bool().value_unsafe());
        break;
      case element_type::NULL_VALUE:
        out.storage_.emplace<std::monostate>();
        break;
    }
  }

 private:
  static void buildDictionary(simdjson::dom::object object, Value& out) {
    Dictionary& dictionary = out.storage_.emplace<Dictionary>();
    std::vector<Dictionary::Entry>& entries = dictionary.entries_;
    entries.reserve(object.size());
    for (auto field : object) {
      Dictionary::Entry& entry = entries.emplace_back(
          std::piecewise_construct, std::forward_as_tuple(field.key.data(), field.key.size()),
          std::forward_as_tuple());
      build(field.value, entry.second);
    }
    if (dictionary.hasRepeatedKey()) dictionary.mergeRepeatedKeys();
  }
};

}  // namespace detail

namespace {

// The platform's reader takes JSON text in UTF-8, UTF-16 or UTF-32 (either byte order, with or
// without a byte-order mark), told apart by the mark or by where the first characters' zero bytes
// fall. Returns the text as UTF-8 (a view of `text` itself when it already is, without its
// mark), or nothing when it cannot be decoded.
std::optional<std::string_view> asUTF8(std::string_view text, std::string& storage) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto startsWith = [&](std::initializer_list<unsigned char> prefix) {
    if (text.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (unsigned char b : prefix) {
      if (byte(i++) != b) return false;
    }
    return true;
  };
  enum class Encoding { utf8, utf16be, utf16le, utf32be, utf32le } encoding = Encoding::utf8;
  std::size_t skip = 0;
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    skip = 3;
  } else if (startsWith({0x00, 0x00, 0xFE, 0xFF})) {
    encoding = Encoding::utf32be, skip = 4;
  } else if (startsWith({0xFF, 0xFE, 0x00, 0x00})) {
    encoding = Encoding::utf32le, skip = 4;
  } else if (startsWith({0xFE, 0xFF})) {
    encoding = Encoding::utf16be, skip = 2;
  } else if (startsWith({0xFF, 0xFE})) {
    encoding = Encoding::utf16le, skip = 2;
  } else if (text.size() >= 4 && byte(0) == 0 && byte(1) == 0 && byte(2) == 0) {
    encoding = Encoding::utf32be;
  } else if (text.size() >= 4 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0) {
    encoding = Encoding::utf32le;
  } else if (text.size() >= 2 && byte(0) == 0) {
    encoding = Encoding::utf16be;
  } else if (text.size() >= 2 && byte(1) == 0) {
    encoding = Encoding::utf16le;
  }
  text.remove_prefix(skip);
  if (encoding == Encoding::utf8) return text;

  const bool wide = encoding == Encoding::utf32be || encoding == Encoding::utf32le;
  const bool big = encoding == Encoding::utf16be || encoding == Encoding::utf32be;
  const std::size_t unit = wide ? 4 : 2;
  if (text.size() % unit != 0) return std::nullopt;
  auto read = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < unit; ++i) {
      const std::uint32_t b = static_cast<unsigned char>(text[at + (big ? i : unit - 1 - i)]);
      value = (value << 8) | b;
    }
    return value;
  };
  storage.clear();
  storage.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); at += unit) {
    std::uint32_t code = read(at);
    if (!wide && code >= 0xD800 && code <= 0xDBFF) {
      if (at + unit >= text.size()) return std::nullopt;
      const std::uint32_t low = read(at + unit);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      at += unit;
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return std::nullopt;
    }
    if (code < 0x80) {
      storage += static_cast<char>(code);
    } else if (code < 0x800) {
      storage += static_cast<char>(0xC0 | (code >> 6));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      storage += static_cast<char>(0xE0 | (code >> 12));
      storage += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      storage += static_cast<char>(0xF0 | (code >> 18));
      storage += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      storage += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return std::string_view(storage);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether an integer literal fits the reader's 64-bit kinds (signed, or unsigned when positive).
bool fits64Bits(std::string_view literal) {
  if (literal.front() == '-') {
    std::int64_t value;
    auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    return error == std::errc() && end == literal.data() + literal.size();
  }
  std::uint64_t value;
  auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  return error == std::errc() && end == literal.data() + literal.size();
}

// simdjson refuses a whole document over one integer beyond 64 bits; the platform's reader keeps
// such a number as a double. Gives the text with ".0" after each such integer, so it reads as a
// double, or nothing when there is none (the text fails for another reason).
std::optional<std::string> widenBigIntegers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool changed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, text.size());
      out.append(text, i, j - i);
      i = j;
    } else if (c == '-' || isDigit(c)) {
      std::size_t j = i + (c == '-' ? 1 : 0);
      const std::size_t digits = j;
      while (j < text.size() && isDigit(text[j])) ++j;
      const bool integer = j == text.size() || (text[j] != '.' && text[j] != 'e' && text[j] != 'E');
      if (!integer) {
        while (j < text.size() && (isDigit(text[j]) || text[j] == '.' || text[j] == 'e' ||
                                   text[j] == 'E' || text[j] == '+' || text[j] == '-')) {
          ++j;
        }
      }
      out.append(text, i, j - i);
      if (integer && j > digits && !fits64Bits(text.substr(i, j - i))) {
        out += ".0";
        changed = true;
      }
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

// Whether `value` can be written inside JSON text: null, booleans, finite numbers, text, and
// arrays and dictionaries of those; with kUTF8 also every text in it (keys included) well-formed
// UTF-8, which JSON text must be. One walk for both checks the writer needs.
template <bool kUTF8>
bool isValidMember(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
      return true;
    case Value::Kind::String:
      return !kUTF8 || isValidUTF8(*value.asString());
    case Value::Kind::Double:
      return std::isfinite(*value.asDouble());
    case Value::Kind::Array:
      return std::all_of(value.asArray()->begin(), value.asArray()->end(), isValidMember<kUTF8>);
    case Value::Kind::Dictionary:
      for (const auto& [key, member] : *value.asDictionary()) {
        if ((kUTF8 && !isValidUTF8(key)) || !isValidMember<kUTF8>(member)) return false;
      }
      return true;
    default:
      return false;
  }
}

// Whether `value` may stand at the top of JSON text: an array or dictionary, or with
// fragmentsAllowed anything.
bool isAllowedAtTop(const Value& value, unsigned options) {
  return (options & JSONSerialization::fragmentsAllowed) || value.kind() == Value::Kind::Array ||
         value.kind() == Value::Kind::Dictionary;
}

// Whether every text (keys included) in `value` is well-formed UTF-8, which JSON text must be.
bool hasOnlyUTF8(const Value& value) {
  if (const auto* text = value.asString()) return isValidUTF8(*text);
  if (const auto* array = value.asArray()) {
    return std::all_of(array->begin(), array->end(), hasOnlyUTF8);
  }
  if (const auto* dictionary = value.asDictionary()) {
    for (const auto& [key, member] : *dictionary) {
      if (!isValidUTF8(key) || !hasOnlyUTF8(member)) return false;
    }
  }
  return true;
}

class Writer {
 public:
  // Appends to `out`.
  Writer(unsigned options, std::string& out) : options_(options), out_(out) {}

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
    } else if (auto u = value.asUInt64()) {
      result = std::to_chars(buffer, buffer + sizeof buffer, *u);
    } else {
      double d = *value.asDouble();
      if (d == 0 && std::signbit(d)) {
        // Written as an integer, -0.0 would read back as 0 and lose its sign.
        out_ += "-0.0";
        return;
      }
      if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(d));
      } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, d);
        // A whole double beyond the 64-bit integers in plain digits would read back as an
        // integer no reader holds: write it with an exponent so it reads back as this double.
        const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
        if (std::fabs(d) >= 9223372036854775808.0 &&
            digits.find_first_of(".eE") == std::string_view::npos) {
          result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
        }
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
    out_ += '{';
    if (options_ & JSONSerialization::sortedKeys) {
      std::vector<const Dictionary::Entry*> entries;
      entries.reserve(dict.size());
      for (const auto& entry : dict) entries.push_back(&entry);
      std::sort(entries.begin(), entries.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      for (std::size_t i = 0; i < entries.size(); ++i) writeMember(*entries[i], i == 0, depth);
    } else {
      bool first = true;
      for (const auto& entry : dict) {
        writeMember(entry, first, depth);
        first = false;
      }
    }
    if (!dict.empty()) newline(depth);
    out_ += '}';
  }

  void writeMember(const Dictionary::Entry& entry, bool first, int depth) {
    if (!first) out_ += ',';
    newline(depth + 1);
    writeString(entry.first);
    out_ += pretty() ? " : " : ":";
    write(entry.second, depth + 1);
  }

  unsigned options_;
  std::string& out_;
};

}  // namespace

std::optional<Value> JSONSerialization::jsonObject(std::string_view text) {
  // The parser copies the text into a padded buffer of its own, kept with it for the next text.
  thread_local simdjson::dom::parser parser;
  std::string decoded;
  auto utf8 = asUTF8(text, decoded);
  if (!utf8) return std::nullopt;
  simdjson::dom::element root;
  auto status = parser.parse(utf8->data(), utf8->size()).get(root);
  if (status == simdjson::NUMBER_ERROR) {
    auto widened = widenBigIntegers(*utf8);
    if (!widened) return std::nullopt;
    status = parser.parse(widened->data(), widened->size()).get(root);
  }
  if (status != simdjson::SUCCESS) return std::nullopt;
  std::optional<Value> value(std::in_place);
  detail::JSONValueBuilder::build(root, *value);
  return value;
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
  return isAllowedAtTop(value, options) && isValidMember<false>(value);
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
        out += "\\u00";
        appendHexByte(out, static_cast<std::uint8_t>(c));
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
        dictionary.set(isValidUTF8(key) ? key : repairedUTF8(key), printable(member, date));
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
    case Value::Kind::String:
      return isValidUTF8(*value.asString()) ? value : Value(repairedUTF8(*value.asString()));
    default:
      return value;
  }
}

bool JSONSerialization::hasOnlyUTF8Text(const Value& value) { return hasOnlyUTF8(value); }

std::optional<std::string> JSONSerialization::data(const Value& value, unsigned options) {
  // Text that is not UTF-8 cannot be written as JSON: what is written must read back.
  if (!isAllowedAtTop(value, options) || !isValidMember<true>(value)) return std::nullopt;
  // The text is written into a buffer this thread keeps, so a long text does not grow through a
  // chain of reallocations each time; the result is one copy of its exact size. A buffer grown
  // past kKeptWriteBuffer is let go, so one huge text does not stay in memory.
  constexpr std::size_t kKeptWriteBuffer = 4u << 20;
  thread_local std::string buffer;
  buffer.clear();
  Writer(options, buffer).write(value, 0);
  std::string text(buffer);
  if (buffer.capacity() > kKeptWriteBuffer) std::string().swap(buffer);
  return text;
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
