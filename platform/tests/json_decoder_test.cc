/*
 * Checks JSONDecoder against a small Pet type whose static decode reads each member by key through
 * Decoder. It covers objects, nulls and lists, and the error kind and coding path recorded for
 * each kind of bad input. It also covers the mapping of failures to NSError codes and the range
 * limits for float.
 */
#include "platform/foundation/json_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Decoder;
using platform::DecodingError;
using platform::JSONDecoder;

struct Pet {
  std::string name;
  int age = 0;
  std::optional<std::string> nickname;
  std::vector<double> weights;

  // Decodes every member before checking, and gives up if any is missing; the failure detail
  // reaches the caller through the DecodingError passed to JSONDecoder::decode.
  static std::optional<Pet> decode(Decoder& decoder) {
    auto name = decoder.decode<std::string>("name");
    auto age = decoder.decode<int>("age");
    // The outer optional reports failure; the inner one is empty when the key is absent or null,
    // which the tests below rely on.
    auto nickname = decoder.decode<std::optional<std::string>>("nickname");
    auto weights = decoder.decode<std::vector<double>>("weights");
    if (!name || !age || !nickname || !weights) return std::nullopt;
    return Pet{*name, *age, *nickname, *weights};
  }
};

TEST(JSONDecoder, DecodesMembersOptionalsAndLists) {
  // 3.0 is accepted for an int because it is whole; nickname is absent.
  auto pet =
      JSONDecoder().decode<Pet>(std::string_view(R"({"name":"Rex","age":3.0,"weights":[1,2.5]})"));
  ASSERT_TRUE(pet);
  EXPECT_EQ(pet->name, "Rex");
  EXPECT_EQ(pet->age, 3);
  EXPECT_FALSE(pet->nickname);
  EXPECT_EQ(pet->weights, (std::vector<double>{1, 2.5}));
  auto pets = JSONDecoder().decode<std::vector<Pet>>(
      std::string_view(R"([{"name":"A","age":1,"nickname":null,"weights":[]},
                           {"name":"B","age":2,"nickname":"b","weights":[]}])"));
  ASSERT_TRUE(pets);
  ASSERT_EQ(pets->size(), 2u);
  EXPECT_EQ((*pets)[1].nickname, "b");
}

TEST(JSONDecoder, FailuresNameTheKindAndThePath) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
    std::vector<std::string> path;
  };
  // A missing key leaves the path empty and is named only in the description. A fractional or too
  // large number for an int is dataCorrupted, and a string is typeMismatch. List elements appear
  // on the path as "Index n". A top-level array and truncated text also fail.
  const Case cases[] = {
      {R"({"age":1,"weights":[]})", DecodingError::Kind::keyNotFound, {}},
      {R"({"name":null,"age":1,"weights":[]})", DecodingError::Kind::valueNotFound, {"name"}},
      {R"({"name":"x","age":"1","weights":[]})", DecodingError::Kind::typeMismatch, {"age"}},
      {R"({"name":"x","age":1.5,"weights":[]})", DecodingError::Kind::dataCorrupted, {"age"}},
      {R"({"name":"x","age":4000000000,"weights":[]})",
       DecodingError::Kind::dataCorrupted,
       {"age"}},
      {R"({"name":"x","age":1,"weights":[1,true]})",
       DecodingError::Kind::typeMismatch,
       {"weights", "Index 1"}},
      {R"([1])", DecodingError::Kind::typeMismatch, {}},
      {R"({"name":)", DecodingError::Kind::dataCorrupted, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    DecodingError error;
    EXPECT_FALSE(JSONDecoder().decode<Pet>(std::string_view(c.json), &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.codingPath, c.path);
  }
  // The same error object is reused, so the codes read after the second call belong to "{}".
  DecodingError error;
  JSONDecoder().decode<Pet>(std::string_view("not json"), &error);
  ASSERT_TRUE(error.underlyingError);
  // Unparsable text keeps the parser's error as underlyingError, while nsError reports the whole
  // failure with the coder's corrupt-read code.
  EXPECT_EQ(error.underlyingError->code, platform::NSPropertyListReadCorruptError);
  EXPECT_EQ(error.nsError().code, platform::NSCoderReadCorruptError);
  JSONDecoder().decode<Pet>(std::string_view("{}"), &error);
  EXPECT_EQ(error.nsError().code, platform::NSCoderValueNotFoundError);
  EXPECT_EQ(
      error.description(),
      "keyNotFound(codingPath: [], debugDescription: No value associated with key \"name\".)");
}

TEST(JSONDecoder, AFloatTakesOnlyTheNumbersInsideItsRange) {
  auto floats = JSONDecoder().decode<std::vector<float>>(std::string_view("[0.5,-3.4e38,1e-50]"));
  ASSERT_TRUE(floats);
  // 1e-50 is too small for a float and becomes 0 rather than failing. Values beyond float's
  // largest magnitude, about 3.4e38, are refused as dataCorrupted at their index.
  EXPECT_EQ(*floats, (std::vector<float>{0.5f, -3.4e38f, 0.0f}));
  for (const char* json : {"[1,1e300]", "[1,-1e39]"}) {
    SCOPED_TRACE(json);
    DecodingError error;
    EXPECT_FALSE(JSONDecoder().decode<std::vector<float>>(std::string_view(json), &error));
    EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(error.codingPath, (std::vector<std::string>{"Index 1"}));
  }
}

}  // namespace
