// The platform's JSON reader and writer. Properties: reading never crashes; whatever the writer
// accepts (a value read from the input, or one built from the input's bytes: large unsigned
// numbers, doubles of every size, arbitrary texts) reads back equal, numbers by value, in every
// writing style.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "platform/foundation/json.h"

namespace {

using platform::JSONSerialization;
using platform::Value;

constexpr unsigned kStyles[] = {0, JSONSerialization::prettyPrinted, JSONSerialization::sortedKeys,
                                JSONSerialization::prettyPrinted | JSONSerialization::sortedKeys};

void requireRoundTrip(const Value& value) {
  for (unsigned style : kStyles) {
    const unsigned options = style | JSONSerialization::fragmentsAllowed;
    auto written = JSONSerialization::data(value, options);
    if (!written) continue;
    auto read =
        JSONSerialization::jsonObject(*written, JSONSerialization::fragmentsAllowed, nullptr);
    fuzz::require(read.has_value(), "what the writer writes is valid JSON to the reader");
    fuzz::require(*read == value, "what the writer writes reads back equal");
  }
}

double anyDouble(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return input.ConsumeFloatingPoint<double>();
    case 1:  // a whole number, often beyond the 64-bit integer range
      return std::ldexp(static_cast<double>(input.ConsumeIntegral<std::uint32_t>()),
                        input.ConsumeIntegralInRange(0, 1100)) *
             (input.ConsumeBool() ? -1 : 1);
    case 2:
      return std::numeric_limits<double>::denorm_min() * input.ConsumeIntegral<std::uint16_t>();
    case 3:
      return input.ConsumeBool() ? -0.0 : std::numeric_limits<double>::infinity();
    case 4:
      return std::nan("");
    default:
      return static_cast<double>(input.ConsumeIntegral<std::int64_t>()) +
             input.ConsumeProbability<double>();
  }
}

Value anyValue(FuzzedDataProvider& input, int depth) {
  const int kind = input.ConsumeIntegralInRange(0, depth > 4 ? 6 : 8);
  switch (kind) {
    case 0:
      return Value(nullptr);
    case 1:
      return Value(input.ConsumeBool());
    case 2:
      return Value(static_cast<long long>(input.ConsumeIntegral<std::int64_t>()));
    case 3:
      return Value(static_cast<unsigned long long>(input.ConsumeIntegral<std::uint64_t>()));
    case 4:
      return Value(anyDouble(input));
    case 5:
    case 6:
      return Value(input.ConsumeRandomLengthString(64));
    case 7: {
      platform::Array array;
      const int count = input.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) array.push_back(anyValue(input, depth + 1));
      return Value(std::move(array));
    }
    default: {
      platform::Dictionary dictionary;
      const int count = input.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) {
        std::string key = input.ConsumeRandomLengthString(16);
        dictionary.set(key, anyValue(input, depth + 1));
      }
      return Value(std::move(dictionary));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    // The rest as JSON text.
    const auto text = fuzz::text(data + 1, size - 1);
    platform::Error error;
    auto read = JSONSerialization::jsonObject(text, JSONSerialization::fragmentsAllowed, &error);
    if (read) requireRoundTrip(*read);
  } else {
    // The rest as the recipe of a value.
    FuzzedDataProvider input(data + 1, size - 1);
    requireRoundTrip(anyValue(input, 0));
  }
  return 0;
}
