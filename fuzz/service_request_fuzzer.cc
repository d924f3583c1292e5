// The notification request the service extension's host reads (JSON from a file or stdin).
// Properties: reading never crashes; a request is made exactly when no problem is named, and its
// texts are the input's.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/extension/extension_main.h"
#include "platform/foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem;
  auto request = platform::notificationRequestFromJSON(fuzz::text(data, size), &problem);
  fuzz::require(request.has_value() == problem.empty(), "a refused request names its problem");
  if (!request) return 0;
  const auto& content = request->content();
  auto input = platform::JSONSerialization::jsonObject(fuzz::text(data, size));
  fuzz::require(input && input->asDictionary(), "a request comes from a JSON object");
  const platform::Value* title = input->asDictionary()->find("title");
  fuzz::require(content.title() == (title ? *title->asString() : std::string()),
                "the title is the input's");
  // What the host prints of the delivered content must always be writable.
  const auto printable =
      platform::JSONSerialization::printable(platform::Value(content.userInfo()));
  fuzz::require(platform::JSONSerialization::data(printable).has_value(),
                "the user info prints as JSON");
  return 0;
}
