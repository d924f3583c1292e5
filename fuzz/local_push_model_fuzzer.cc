// Local notification definitions as the host app hands them over: the JSON reader's dictionary
// through generatePushEntityFromJson, and the keyed decoding of the same text. Properties: neither
// crashes; a decoded definition encodes and decodes again to the same definition; a definition
// from the factory survives the same round trip.
#include <cstdint>
#include <string>

#include "OrvantaPushKit/local_push_model.h"
#include "fuzz_support.h"
#include "platform/foundation/json.h"
#include "platform/foundation/json_decoder.h"
#include "platform/foundation/json_encoder.h"

namespace {

using pushkit::LocalPushConentModel;
using pushkit::LocalPushModel;

bool sameVariant(const LocalPushConentModel& a, const LocalPushConentModel& b) {
  return a.title() == b.title() && a.content() == b.content() && a.largeIcon() == b.largeIcon() &&
         a.contentImage() == b.contentImage() && a.sound() == b.sound();
}

bool sameDefinition(const LocalPushModel& a, const LocalPushModel& b) {
  if (a.id() != b.id() || a.alarmTime() != b.alarmTime() || a.isRepeat() != b.isRepeat() ||
      a.repeatInterval() != b.repeatInterval() || a.extensionMessage() != b.extensionMessage() ||
      a.disturbType() != b.disturbType() || a.interruptionLevel() != b.interruptionLevel() ||
      a.contentMap().size() != b.contentMap().size()) {
    return false;
  }
  for (const auto& [key, variant] : a.contentMap()) {
    auto other = b.contentMap().find(key);
    if (other == b.contentMap().end() || !sameVariant(*variant, *other->second)) return false;
  }
  return true;
}

// Encodes `model` and decodes the text again; the definition must come back whole.
void requireRoundTrip(const LocalPushModel& model, const char* property) {
  auto text = platform::JSONEncoder().encode(model);
  fuzz::require(text.has_value(), property);
  platform::DecodingError error;
  auto back = platform::JSONDecoder().decode<LocalPushModel>(*text, &error);
  fuzz::require(back && sameDefinition(*back, model), property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  if (auto parsed = platform::JSONSerialization::jsonObject(text);
      parsed && parsed->asDictionary()) {
    const LocalPushModel built =
        LocalPushModel::generatePushEntityFromJson(*parsed->asDictionary());
    requireRoundTrip(built, "a definition from the factory encodes and decodes whole");
  }
  platform::DecodingError error;
  if (auto decoded = platform::JSONDecoder().decode<LocalPushModel>(text, &error)) {
    requireRoundTrip(*decoded, "a decoded definition encodes and decodes whole");
  } else {
    fuzz::require(!error.description().empty(), "a refused definition says why");
  }
  if (auto variant = platform::JSONDecoder().decode<LocalPushConentModel>(text, &error)) {
    auto again = platform::JSONEncoder().encode(*variant);
    fuzz::require(again.has_value(), "a decoded variant encodes");
    auto back = platform::JSONDecoder().decode<LocalPushConentModel>(*again);
    fuzz::require(back && sameVariant(*back, *variant), "a decoded variant round-trips");
  }
  return 0;
}
