/*
 * Checks JSONEncoder with two types, Leaf and Tree, that write themselves through Encoder and read
 * themselves back through Decoder. Tree holds scalars, a string map, a map of shared Leaf pointers
 * and a list. One round trip goes through text, using encode with JSONDecoder::decode. The other
 * goes through an in-memory value, using encodeValue with decodeValue. Further tests cover a NaN
 * that cannot be encoded, and decoding failures inside maps and in Tree's own validation.
 */
#include "platform/foundation/json_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json_decoder.h"

namespace {

using platform::Decoder;
using platform::DecodingError;
using platform::Encoder;
using platform::EncodingError;
using platform::JSONDecoder;
using platform::JSONEncoder;

struct Leaf {
  std::string label;
  std::optional<std::string> note;
  double weight = 0;

  void encode(Encoder& encoder) const {
    encoder.encode("label", label);
    // An empty note is left out of the output entirely, as the expected text shows, and decodes
    // back as empty.
    encoder.encode("note", note);
    encoder.encode("weight", weight);
  }
  static std::optional<Leaf> decode(Decoder& decoder) {
    auto label = decoder.decode<std::string>("label");
    auto note = decoder.decode<std::optional<std::string>>("note");
    auto weight = decoder.decode<double>("weight");
    if (!label || !note || !weight) return std::nullopt;
    return Leaf{*label, *note, *weight};
  }
};

struct Tree {
  std::int64_t size = 0;
  bool open = false;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::shared_ptr<Leaf>> leaves;
  std::vector<std::int64_t> levels;

  // Keys appear in the JSON text in the order they are written here.
  void encode(Encoder& encoder) const {
    encoder.encode("size", size);
    encoder.encode("open", open);
    encoder.encode("tags", tags);
    encoder.encode("leaves", leaves);
    encoder.encode("levels", levels);
  }
  static std::optional<Tree> decode(Decoder& decoder) {
    auto size = decoder.decode<std::int64_t>("size");
    auto open = decoder.decode<bool>("open");
    auto tags = decoder.decode<std::map<std::string, std::string>>("tags");
    auto leaves = decoder.decode<std::map<std::string, std::shared_ptr<Leaf>>>("leaves");
    auto levels = decoder.decode<std::vector<std::int64_t>>("levels");
    if (!size || !open || !tags || !leaves || !levels) return std::nullopt;
    // Checked only after every member has decoded; failForKey records a dataCorrupted failure with
    // this key on the path, giving the [size] case of the map-failure test.
    if (*size < 0) {
      decoder.failForKey("size", "A size is never negative.");
      return std::nullopt;
    }
    return Tree{*size, *open, *tags, *leaves, *levels};
  }
};

TEST(JSONEncoder, WritesKeyedValuesAndRoundTripsThroughTheDecoder) {
  // std::map keeps keys sorted, so tags come out as a then b whatever order they were given in.
  Tree tree{7, true, {{"b", "2"}, {"a", "1"}}, {}, {1, 2}};
  tree.leaves["x"] = std::make_shared<Leaf>(Leaf{"ex", std::nullopt, 1.5});
  tree.leaves["y"] = std::make_shared<Leaf>(Leaf{"why", "n", 2});

  // The expected text has no whitespace between tokens.
  auto text = JSONEncoder{}.encode(tree);
  ASSERT_TRUE(text);
  // Keys in the order written, maps in key order, an empty optional left out.
  EXPECT_EQ(*text, R"({"size":7,"open":true,"tags":{"a":"1","b":"2"},"leaves":{"x":{"label":"ex",)"
                   R"("weight":1.5},"y":{"label":"why","note":"n","weight":2}},"levels":[1,2]})");

  auto back = JSONDecoder().decode<Tree>(std::string_view(*text));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size, 7);
  EXPECT_TRUE(back->open);
  EXPECT_EQ(back->tags, tree.tags);
  ASSERT_EQ(back->leaves.size(), 2u);
  EXPECT_EQ(back->leaves["x"]->label, "ex");
  EXPECT_FALSE(back->leaves["x"]->note);
  EXPECT_EQ(back->leaves["y"]->note, "n");
  EXPECT_EQ(back->levels, tree.levels);

  auto value = JSONEncoder{}.encodeValue(tree);
  ASSERT_TRUE(value);
  auto fromValue = JSONDecoder().decodeValue<Tree>(*value);
  ASSERT_TRUE(fromValue);
  EXPECT_EQ(fromValue->leaves["y"]->weight, 2);
}

TEST(JSONEncoder, RefusesWhatJSONCannotHoldAndNamesThePath) {
  Tree tree;
  // NaN has no JSON form, so encoding fails, and the path runs through the map key down to the
  // field.
  tree.leaves["bad"] = std::make_shared<Leaf>(Leaf{"nan", std::nullopt, std::nan("")});
  EncodingError error;
  EXPECT_FALSE(JSONEncoder{}.encode(tree, &error));
  EXPECT_EQ(error.codingPath, (std::vector<std::string>{"leaves", "bad", "weight"}));
  EXPECT_EQ(error.description().rfind("invalidValue(codingPath: [leaves, bad, weight]", 0), 0u);
}

TEST(JSONEncoder, DecodingFailuresInMapsAndOwnChecksNameTheKey) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
    std::vector<std::string> path;
  };
  // Members shared by every case, spliced in place of the REST marker; replacing 4 characters
  // removes exactly "REST".
  const char* rest = R"("open":true,"levels":[],"tags":{})";
  // A leaf missing its label is keyNotFound at [leaves, x], and a number in place of a leaf is
  // typeMismatch there. A list in place of the map is typeMismatch at [leaves]. A null for a
  // shared_ptr is valueNotFound, so null does not decode as an empty pointer.
  const Case cases[] = {
      {R"({"size":-1,"leaves":{}, REST})", DecodingError::Kind::dataCorrupted, {"size"}},
      {R"({"size":1,"leaves":{"x":{"weight":1}}, REST})",
       DecodingError::Kind::keyNotFound,
       {"leaves", "x"}},
      {R"({"size":1,"leaves":{"x":3}, REST})", DecodingError::Kind::typeMismatch, {"leaves", "x"}},
      {R"({"size":1,"leaves":[], REST})", DecodingError::Kind::typeMismatch, {"leaves"}},
      {R"({"size":1,"leaves":{"x":null}, REST})",
       DecodingError::Kind::valueNotFound,
       {"leaves", "x"}},
  };
  for (const auto& c : cases) {
    std::string json = c.json;
    json.replace(json.find("REST"), 4, rest);
    SCOPED_TRACE(json);
    DecodingError error;
    EXPECT_FALSE(JSONDecoder().decode<Tree>(std::string_view(json), &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.codingPath, c.path);
  }
}

}  // namespace
