/*
 * Turns values into the tagged JSON form and back. encodeTagged builds the [tag, payload] arrays
 * as values, and encodeTaggedText writes them out with JSONSerialization::data. decodeTaggedText
 * parses such text with simdjson and rebuilds the value through fromTagged. Both directions
 * recurse through arrays and dictionaries, and one part that cannot be handled makes the whole
 * result nothing rather than a partial value. Decoding keeps one parser and one padded buffer per
 * thread, reused on every call.
 */
#include "platform/foundation/tagged_value.h"

#include <simdjson.h>

#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

// The value of one tagged form in the reader's document.
std::optional<Value> fromTagged(simdjson::dom::element element) {
  simdjson::dom::array pair;
  if (element.get_array().get(pair) != simdjson::SUCCESS || pair.size() != 2) return std::nullopt;
  std::string_view tag;
  // Tags are exactly one character, so "" or "nn" fail here rather than in the switch.
  if (pair.at(0).get_string().get(tag) != simdjson::SUCCESS || tag.size() != 1) {
    return std::nullopt;
  }
  // The size check above guarantees a second element, so value_unsafe skips a check that cannot
  // fail.
  const simdjson::dom::element payload = pair.at(1).value_unsafe();
  switch (tag[0]) {
    // The payload of "n" is not looked at.
    case 'n':
      return Value();
    case 'b':
      if (bool flag; payload.get_bool().get(flag) == simdjson::SUCCESS) return Value(flag);
      return std::nullopt;
    case 'i':
      // Integers outside the signed 64-bit range fail here; under "u", a negative payload fails in
      // the same way.
      if (std::int64_t i; payload.get_int64().get(i) == simdjson::SUCCESS) {
        return Value(static_cast<long long>(i));
      }
      return std::nullopt;
    case 'u':
      if (std::uint64_t u; payload.get_uint64().get(u) == simdjson::SUCCESS) {
        return Value(static_cast<unsigned long long>(u));
      }
      return std::nullopt;
    case 'f':
      if (double d; payload.get_double().get(d) == simdjson::SUCCESS) return Value(d);
      return std::nullopt;
    case 's':
      if (std::string_view text; payload.get_string().get(text) == simdjson::SUCCESS) {
        return Value(std::string(text));
      }
      return std::nullopt;
    case 't':
      if (double d; payload.get_double().get(d) == simdjson::SUCCESS) return Value(Date{d});
      return std::nullopt;
    // Two hex digits per byte, in either case: "0aFF" gives 0x0a, 0xff. An odd length or a
    // non-digit rejects the whole value.
    case 'x': {
      std::string_view hex;
      if (payload.get_string().get(hex) != simdjson::SUCCESS || hex.size() % 2) return std::nullopt;
      Data bytes;
      bytes.reserve(hex.size() / 2);
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
      }
      return Value(std::move(bytes));
    }
    case 'a': {
      simdjson::dom::array items;
      if (payload.get_array().get(items) != simdjson::SUCCESS) return std::nullopt;
      Array out;
      out.reserve(items.size());
      for (simdjson::dom::element item : items) {
        // One bad element makes the whole array nothing.
        auto decoded = fromTagged(item);
        if (!decoded) return std::nullopt;
        out.push_back(std::move(*decoded));
      }
      return Value(std::move(out));
    }
    case 'd': {
      simdjson::dom::array entries;
      if (payload.get_array().get(entries) != simdjson::SUCCESS) return std::nullopt;
      Dictionary out;
      out.reserve(entries.size());
      // Each entry must be a [key, tagged value] pair, the layout encodeTagged writes.
      for (simdjson::dom::element entry : entries) {
        simdjson::dom::array kv;
        std::string_view key;
        if (entry.get_array().get(kv) != simdjson::SUCCESS || kv.size() != 2 ||
            kv.at(0).get_string().get(key) != simdjson::SUCCESS) {
          return std::nullopt;
        }
        auto decoded = fromTagged(kv.at(1).value_unsafe());
        if (!decoded) return std::nullopt;
        out.set(std::string(key), std::move(*decoded));
      }
      return Value(std::move(out));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Value> encodeTagged(const Value& value) {
  // Each form is an array of the tag, as a text, and the payload; scalars serve as their own
  // payload.
  auto tagged = [](const char* tag, Value payload) { return Value(Array{Value(tag), payload}); };
  switch (value.kind()) {
    case Value::Kind::Null:
      return tagged("n", Value());
    case Value::Kind::Bool:
      return tagged("b", value);
    case Value::Kind::Integer:
      return tagged("i", value);
    case Value::Kind::Unsigned:
      return tagged("u", value);
    case Value::Kind::Double:
      return tagged("f", value);
    case Value::Kind::String:
      return tagged("s", value);
    case Value::Kind::Date:
      // A date is kept as its seconds since 1970, a double, but under "t", so it reads back as a
      // date and not as "f".
      return tagged("t", Value(value.asDate()->secondsSince1970));
    case Value::Kind::Data: {
      return tagged("x", Value(hexString(*value.asData())));
    }
    case Value::Kind::Array: {
      Array items;
      for (const Value& item : *value.asArray()) {
        auto encoded = encodeTagged(item);
        if (!encoded) return std::nullopt;
        items.push_back(std::move(*encoded));
      }
      return tagged("a", Value(std::move(items)));
    }
    case Value::Kind::Dictionary: {
      Array entries;
      // Entries go in the dictionary's iteration order, each as a [key, tagged member] pair.
      for (const auto& [key, member] : *value.asDictionary()) {
        auto encoded = encodeTagged(member);
        if (!encoded) return std::nullopt;
        entries.push_back(Value(Array{Value(key), std::move(*encoded)}));
      }
      return tagged("d", Value(std::move(entries)));
    }
    // An opaque object has no tagged form. The nothing propagates up through every enclosing array
    // and dictionary.
    case Value::Kind::Object:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> encodeTaggedText(const Value& value) {
  auto tagged = encodeTagged(value);
  return tagged ? JSONSerialization::data(*tagged) : std::nullopt;
}

std::optional<Value> decodeTaggedText(std::string_view text) {
  // A simdjson parser serves one parse at a time, so each thread keeps its own.
  thread_local simdjson::dom::parser parser;
  // One padded copy per thread, reused: no allocation per row.
  thread_local std::string padded;
  padded.assign(text);
  // simdjson needs SIMDJSON_PADDING readable bytes after the input. Because the copy already has
  // them, parse is passed false and does not copy the text again.
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::element root;
  if (parser.parse(padded.data(), text.size(), false).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  // The root points into this thread's parser, which the next call on this thread overwrites.
  // fromTagged copies every text and byte out, so the returned value does not depend on it.
  return fromTagged(root);
}

}  // namespace platform
