// The live-activity attributes type that the push backend's push-to-start payloads address.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/json_decoder.h"
#include "platform/foundation/json_encoder.h"

namespace pushkit {

// The kit's live-activity attributes: a name, and a content state holding a type. Both are keyed
// objects ("name"; "type"), as the system decodes them from a push-to-start payload. Plain values.
struct LiveActivityAttributes {
  // The type name the backend's payloads use and registration sends as "attribute_type".
  static constexpr std::string_view typeName = "LiveActivityAttributes";

  // The activity's dynamic content. Equal, and hashed, by `type` alone.
  struct ContentState {
    std::string type;

    void encode(platform::Encoder& encoder) const { encoder.encode("type", type); }
    static std::optional<ContentState> decode(platform::Decoder& decoder) {
      auto type = decoder.decode<std::string>("type");
      if (!type) return std::nullopt;
      return ContentState{std::move(*type)};
    }
    friend bool operator==(const ContentState& a, const ContentState& b) {
      return a.type == b.type;
    }
  };

  std::string name;

  void encode(platform::Encoder& encoder) const { encoder.encode("name", name); }
  static std::optional<LiveActivityAttributes> decode(platform::Decoder& decoder) {
    auto name = decoder.decode<std::string>("name");
    if (!name) return std::nullopt;
    return LiveActivityAttributes{std::move(*name)};
  }
};

}  // namespace pushkit

template <>
struct std::hash<pushkit::LiveActivityAttributes::ContentState> {
  std::size_t operator()(const pushkit::LiveActivityAttributes::ContentState& state) const {
    return std::hash<std::string>{}(state.type);
  }
};
