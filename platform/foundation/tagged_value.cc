#include "platform/foundation/tagged_value.h"

namespace platform {

namespace {

const char* kHex = "0123456789abcdef";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Value> encodeTagged(const Value& value) {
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
      return tagged("t", Value(value.asDate()->secondsSince1970));
    case Value::Kind::Data: {
      std::string hex;
      for (std::uint8_t byte : *value.asData()) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
      }
      return tagged("x", Value(hex));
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
      for (const auto& [key, member] : *value.asDictionary()) {
        auto encoded = encodeTagged(member);
        if (!encoded) return std::nullopt;
        entries.push_back(Value(Array{Value(key), std::move(*encoded)}));
      }
      return tagged("d", Value(std::move(entries)));
    }
    case Value::Kind::Object:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Value> decodeTagged(const Value& encoded) {
  const Array* pair = encoded.asArray();
  if (!pair || pair->size() != 2 || !(*pair)[0].asString()) return std::nullopt;
  const std::string& tag = *(*pair)[0].asString();
  const Value& payload = (*pair)[1];
  if (tag == "n") return Value();
  if (tag == "b" && payload.isBool()) return payload;
  if (tag == "i" && payload.asInt64()) return Value(static_cast<long long>(*payload.asInt64()));
  if (tag == "u" && payload.isInteger()) return payload;
  if (tag == "f" && payload.asNumber()) return Value(*payload.asNumber());
  if (tag == "s" && payload.isString()) return payload;
  if (tag == "t" && payload.asNumber()) return Value(Date{*payload.asNumber()});
  if (tag == "x" && payload.isString()) {
    const std::string& hex = *payload.asString();
    if (hex.size() % 2) return std::nullopt;
    Data bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return Value(std::move(bytes));
  }
  if (tag == "a" && payload.asArray()) {
    Array items;
    for (const Value& item : *payload.asArray()) {
      auto decoded = decodeTagged(item);
      if (!decoded) return std::nullopt;
      items.push_back(std::move(*decoded));
    }
    return Value(std::move(items));
  }
  if (tag == "d" && payload.asArray()) {
    Dictionary dict;
    for (const Value& entry : *payload.asArray()) {
      const Array* kv = entry.asArray();
      if (!kv || kv->size() != 2 || !(*kv)[0].asString()) return std::nullopt;
      auto decoded = decodeTagged((*kv)[1]);
      if (!decoded) return std::nullopt;
      dict.set(*(*kv)[0].asString(), std::move(*decoded));
    }
    return Value(std::move(dict));
  }
  return std::nullopt;
}

}  // namespace platform
