// The splitter that cuts a long log line into numbered chunks. Input: a budget, then the message
// (any bytes). Properties: never crashes; the chunks join back to the message; with a budget, none
// is empty and none is over it unless it is one character (grapheme cluster).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "os_log_writer.h"
#include "platform/foundation/grapheme_clusters.h"

namespace {

std::size_t characterCount(std::string_view text) {
  platform::GraphemeClusters characters(text);
  std::size_t count = 0;
  while (characters.next()) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto budget = input.ConsumeIntegralInRange<std::int64_t>(-2, 300);
  const std::string message = input.ConsumeRemainingBytesAsString();

  const auto chunks = zodarid::splitMessage(message, budget);
  if (budget <= 0) {
    fuzz::require(chunks.size() == 1 && chunks[0] == message,
                  "no budget gives the whole message as the only chunk");
    return 0;
  }
  std::string joined;
  for (std::string_view chunk : chunks) {
    fuzz::require(!chunk.empty(), "no chunk is empty");
    fuzz::require(chunk.data() == message.data() + joined.size(),
                  "each chunk views the message right after the one before");
    if (static_cast<std::int64_t>(chunk.size()) > budget) {
      fuzz::require(characterCount(chunk) == 1,
                    "a chunk is over the budget only when it is one character");
    }
    joined += chunk;
  }
  fuzz::require(joined == message, "the chunks join back to the message");
  return 0;
}
