/*
 * Tests for Value, Dictionary, NSNumber and textPrecedes, checked only through their public calls.
 * The Value cases pin down how kinds stay apart, how numbers of different kinds compare by exact
 * value, how objects compare and how nested values copy. The Dictionary cases cover insertion
 * order, copies made independent by erases, building from entry lists with repeated keys, and
 * first searches from several threads at once. The last cases cover NSNumber type encodings and
 * conversions, and code-point ordering of composed text.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/number.h"
#include "platform/foundation/text_order.h"

namespace {

using platform::Dictionary;
using platform::Value;

// Each literal keeps its own kind, so a bool or a string never equals the int spelled the same
// way. asInt64 gives a value only for an Integer that fits in int64: a Bool, a Double such as 2.5,
// and the unsigned maximum 18446744073709551615 all give none.
TEST(Value, KindsStayDistinct) {
  EXPECT_EQ(Value(true).kind(), Value::Kind::Bool);
  EXPECT_EQ(Value(1).kind(), Value::Kind::Integer);
  EXPECT_EQ(Value(1.0).kind(), Value::Kind::Double);
  EXPECT_EQ(Value("1").kind(), Value::Kind::String);
  EXPECT_FALSE(Value(true) == Value(1));
  EXPECT_FALSE(Value("1") == Value(1));
  EXPECT_EQ(Value(true).asInt64(), std::nullopt);
  EXPECT_EQ(Value(7).asInt64(), 7);
  EXPECT_EQ(Value(18446744073709551615ull).asInt64(), std::nullopt);
  EXPECT_EQ(Value(2.5).asInt64(), std::nullopt);
}

// Equality goes by exact mathematical value, and every case is checked both ways round. The double
// 9223372036854775808.0 is 2^63, one more than int64 max 9223372036854775807, so converting the
// int to double would round it up to a false match; the case expects false. The same holds for the
// unsigned maximum against 2^64. The values -1 and the unsigned maximum share their bits but still
// differ.
TEST(Value, NumbersCompareByExactValueWhateverTheirKind) {
  struct Case {
    const char* name;
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {"int and whole double", Value(1), Value(1.0), true},
      {"int and fraction", Value(1), Value(1.5), false},
      {"small unsigned is an int", Value(5ull), Value(5), true},
      {"max unsigned and its double", Value(18446744073709551615ull), Value(18446744073709551616.0),
       false},
      {"2^63 unsigned and double", Value(9223372036854775808ull), Value(9223372036854775808.0),
       true},
      {"int64 max and its rounded double", Value(9223372036854775807ll),
       Value(9223372036854775808.0), false},
      {"negative int and unsigned", Value(-1), Value(18446744073709551615ull), false},
      {"booleans are not numbers", Value(false), Value(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  // An unsigned small enough for int64 takes the Integer kind, so Value(5ull) is indistinguishable
  // from Value(5).
  EXPECT_EQ(Value(5ull).kind(), Value::Kind::Integer);
}

// Keys come out in order of first insertion, and set on an existing key replaces its value in
// place. The initializer gives b then a, c is appended, and b is replaced without moving, so the
// keys read "bac". erase reports whether a key was removed, so a second erase of "a" gives false.
TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
  Dictionary d{{"b", 1}, {"a", 2}};
  d.set("c", 3);
  d.set("b", "x");
  std::string keys;
  for (const auto& [k, v] : d) keys += k;
  EXPECT_EQ(keys, "bac");
  EXPECT_EQ(*d.find("b")->asString(), "x");
  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  EXPECT_EQ(d.size(), 2u);
}

// With 200 keys this checks that copies are independent: "extra" set in the copy never appears in
// d, and k10 erased from d is still in the copy. Every other key is still found in d after the
// erase.
TEST(Dictionary, LargeDictionariesFindEveryKeyAfterCopiesAndErases) {
  Dictionary d;
  for (int i = 0; i < 200; ++i) d.set("k" + std::to_string(i), i);
  Dictionary copy = d;
  copy.set("extra", 1);
  EXPECT_EQ(d.find("extra"), nullptr);
  d.erase("k10");
  for (int i = 0; i < 200; ++i) {
    const Value* v = d.find("k" + std::to_string(i));
    if (i == 10) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->asInt64(), i);
    }
  }
  EXPECT_EQ(copy.find("k10")->asInt64(), 10);
}

// A dictionary no longer changed (a bundle's information dictionary, say) may be searched from
// several threads at once, also the first search of a large one, which builds its index.
TEST(Dictionary, ThreadsMaySearchAnUnchangedDictionaryAtOnce) {
  // Fifty rounds give the threads more than one chance to collide on the shared copy's first,
  // index-building search.
  for (int round = 0; round < 50; ++round) {
    Dictionary d;
    for (int i = 0; i < 40; ++i) d.set("k" + std::to_string(i), i);
    const Dictionary shared = d;  // a copy starts without an index
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop variable changes while the threads run; each
      // thread looks up its own key, k39 down to k36.
      threads.emplace_back([&, t] {
        const Value* v = shared.find("k" + std::to_string(39 - t));
        if (v && v->asInt64() == 39 - t) ++found;
      });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(found.load(), 4);
  }
}

// A repeated key keeps the place of its first entry and the value of its last, so b=1, a=2, b=3
// gives "b=3 a=2". In the large case, i from 0 to 29 over k(i % 20) gives 20 keys. k0 stays first
// with 20, k9 holds 29 and k19 keeps 19.
TEST(Dictionary, MadeFromEntriesKeepsTheLastOfARepeatedKeyAtItsFirstPlace) {
  using Entries = std::vector<Dictionary::Entry>;
  // Prints "key=value " in iteration order; every value here must be an int, since asInt64 is
  // dereferenced unchecked.
  auto keysAndValues = [](const Dictionary& d) {
    std::string text;
    for (const auto& [k, v] : d) text += k + "=" + std::to_string(*v.asInt64()) + " ";
    return text;
  };
  EXPECT_EQ(keysAndValues(Dictionary(Entries{{"b", 1}, {"a", 2}, {"b", 3}})), "b=3 a=2 ");
  EXPECT_EQ(keysAndValues(Dictionary(Entries{{"b", 1}, {"a", 2}})), "b=1 a=2 ");
  EXPECT_TRUE(Dictionary(Entries{}).empty());
  Entries many;
  for (int i = 0; i < 30; ++i) many.emplace_back("k" + std::to_string(i % 20), i);
  Dictionary large(std::move(many));
  ASSERT_EQ(large.size(), 20u);
  EXPECT_EQ(large.begin()->first, "k0");
  EXPECT_EQ(large.find("k0")->asInt64(), 20);
  EXPECT_EQ(large.find("k19")->asInt64(), 19);
  EXPECT_EQ(large.find("k9")->asInt64(), 29);
}

// An Object value equals only itself and its copies. A fresh Object with equal pointee, type and
// description is unequal, as is a string matching the description. asObject gives null for any
// other kind.
TEST(Value, ObjectsAreEqualOnlyToThemselvesAndTheirCopies) {
  auto pointer = std::make_shared<int>(1);
  Value object(platform::Object{pointer, "URL", "https://a.test/"});
  Value copy = object;
  EXPECT_EQ(copy.kind(), Value::Kind::Object);
  EXPECT_EQ(copy.asObject()->description, "https://a.test/");
  EXPECT_EQ(copy, object);
  EXPECT_FALSE(Value(platform::Object{std::make_shared<int>(1), "URL", "https://a.test/"}) ==
               object);
  EXPECT_FALSE(Value("https://a.test/") == object);
  EXPECT_EQ(Value(1).asObject(), nullptr);
}

// Copying a Value copies nested dictionaries too, so setting y inside b's x leaves a's array
// untouched. Dictionary equality ignores key order, although iteration keeps it.
TEST(Value, NestedCopiesAreDeepAndEqualityIgnoresOrder) {
  Value a(Dictionary{{"x", Dictionary{{"y", platform::Array{1, 2}}}}, {"z", nullptr}});
  Value b = a;
  b.asDictionary()->find("x")->asDictionary()->set("y", 3);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(*a["x"]->asDictionary()->find("y"), Value(platform::Array{1, 2}));
  EXPECT_EQ(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"b", 2}, {"a", 1}}));
}

// A member moved or copied into the value that holds it replaces it whole, whatever the two
// kinds, small dictionaries and large (indexed) ones alike.
TEST(Value, AMemberMovedOrCopiedIntoItsParentReplacesIt) {
  Dictionary large;
  for (int i = 0; i < 40; ++i) large.set("k" + std::to_string(i), i);
  large.find("k1");  // builds the large dictionary's index
  struct Case {
    const char* name;
    Value member;
  };
  const Case cases[] = {
      {"small dictionary",
       Value(Dictionary{{"a", 1}, {"b", Dictionary{{"c", "text long enough"}}}})},
      {"large dictionary", Value(large)},
      {"array", Value(platform::Array{1, "text long enough to be on the heap", Dictionary{}})},
      {"text", Value("text long enough to be on the heap")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value moved(Dictionary{{"before", 0}, {"member", c.member}, {"after", "x"}});
    moved = std::move(*moved.asDictionary()->find("member"));
    EXPECT_EQ(moved, c.member);
    Value copied(Dictionary{{"member", c.member}, {"after", 2}});
    copied = *copied["member"];
    EXPECT_EQ(copied, c.member);
    if (const Dictionary* dictionary = moved.asDictionary();
        dictionary && dictionary->size() > 16) {
      EXPECT_EQ(dictionary->find("k39")->asInt64(), 39) << "its index came with it";
    }
  }
}

// Bools encode as "c", ints as "q", doubles as "d" and the unsigned maximum as "Q". integerValue
// truncates toward zero (3.7 to 3, -3.7 to -3) and gives INT64_MAX for 1e300. The unsigned maximum
// comes back as -1. A whole double prints without a fraction ("3").
TEST(NSNumber, BooleansKeepTheirOwnTypeEncodingAndConvertLikeNumbers) {
  struct Case {
    Value value;
    const char* type;
    std::int64_t integer;
    double real;
    const char* description;
  };
  const Case cases[] = {
      {Value(true), "c", 1, 1.0, "1"},
      {Value(false), "c", 0, 0.0, "0"},
      {Value(1), "q", 1, 1.0, "1"},
      {Value(3.7), "d", 3, 3.7, "3.7"},
      {Value(-3.7), "d", -3, -3.7, "-3.7"},
      {Value(3.0), "d", 3, 3.0, "3"},
      {Value(1e300), "d", INT64_MAX, 1e300, "1e+300"},
      {Value(18446744073709551615ull), "Q", -1, 18446744073709551615.0, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto number = platform::NSNumber::fromValue(c.value);
    ASSERT_TRUE(number);
    EXPECT_STREQ(number->objCType(), c.type);
    EXPECT_EQ(number->integerValue(), c.integer);
    EXPECT_EQ(number->doubleValue(), c.real);
    EXPECT_EQ(number->description(), c.description);
  }
  // Only bools and numbers convert; a string or an empty Value gives no NSNumber.
  EXPECT_FALSE(platform::NSNumber::fromValue(Value("1")));
  EXPECT_FALSE(platform::NSNumber::fromValue(Value()));
  // A boolean compares as 1 or 0 with numbers, yet its encoding tells it apart.
  EXPECT_EQ(platform::NSNumber(true), platform::NSNumber(1));
  // compare goes by value, so the unsigned maximum orders above -1 even though the two share their
  // 64 bits.
  EXPECT_EQ(platform::NSNumber(18446744073709551615ull).compare(platform::NSNumber(-1)),
            platform::ComparisonResult::orderedDescending);
}

// Order is by code point, so 'Z' (U+005A) precedes 'a' (U+0061).
TEST(TextOrder, ComparesCodePointsOfComposedText) {
  EXPECT_TRUE(platform::textPrecedes("Zeta", "alpha"));
  EXPECT_TRUE(platform::textPrecedes("alpha", "beta"));
  EXPECT_FALSE(platform::textPrecedes("beta", "beta"));
  // "é" precomposed and as e + combining acute are one text.
  EXPECT_FALSE(platform::textPrecedes("caf\u00e9", "cafe\u0301"));
  EXPECT_FALSE(platform::textPrecedes("cafe\u0301", "caf\u00e9"));
  // Uncomposed, 'e' (U+0065) would precede 'é' (U+00E9) and this would be true. Composed, it
  // compares "caféx" with "caféa", where x follows a, so it is false.
  EXPECT_FALSE(platform::textPrecedes("cafe\u0301x", "caf\u00e9a"));
}

}  // namespace
