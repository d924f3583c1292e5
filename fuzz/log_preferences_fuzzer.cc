// The host app's "OSLogPreferences" (its information dictionary, as JSON) that decide whether a
// logger may write oversize lines. Input: a subsystem and a category, then the dictionary.
// Properties: never crashes; the answer is the category's own Boolean, else the subsystem's
// "DEFAULT-OPTIONS" Boolean, else off (checked against a plain reading of the same rule).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "os_log_writer.h"
#include "platform/foundation/json.h"

namespace {

const platform::Value* at(const platform::Value* in, const std::string& key) {
  const platform::Dictionary* dictionary = in ? in->asDictionary() : nullptr;
  return dictionary ? dictionary->find(key) : nullptr;
}

std::optional<bool> flag(const platform::Value* options) {
  const platform::Value* value = at(options, "Enable-Oversize-Messages");
  if (!value || !value->asBool()) return std::nullopt;
  return *value->asBool();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string subsystem = input.ConsumeRandomLengthString(32);
  const std::string category = input.ConsumeRandomLengthString(32);
  auto info = platform::JSONSerialization::jsonObject(input.ConsumeRemainingBytesAsString());
  if (!info || !info->asDictionary()) return 0;

  const bool enabled = zodarid::oversizeMessagesEnabled(*info->asDictionary(), subsystem, category);
  const platform::Value* forSubsystem = at(at(&*info, "OSLogPreferences"), subsystem);
  bool expected = false;
  if (forSubsystem && forSubsystem->asDictionary()) {
    expected = flag(at(forSubsystem, category))
                   .value_or(flag(at(forSubsystem, "DEFAULT-OPTIONS")).value_or(false));
  }
  fuzz::require(enabled == expected,
                "the category's switch, else the subsystem's default, else off");
  return 0;
}
