// The smaller platform services: MD5, the system log, the current locale, the text form of values
// and the outside components' clients.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/attribution/attribution_client.h"
#include "platform/crypto/md5.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/current_locale.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/messaging/messaging_client.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

namespace {

using platform::Dictionary;
using platform::Value;

// The RFC 1321 test suite, and lengths around the padding's block edges.
TEST(MD5, KnownDigests) {
  using platform::Insecure::MD5;
  // Builds the eighty-character RFC input by repeating the ten digits eight times.
  auto eightTimes = [](const std::string& text) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += text;
    return out;
  };
  struct Case {
    std::string text;
    const char* digest;
  };
  // Padding adds one 0x80 byte and an 8-byte length. So 55 bytes still fit one 64-byte block while
  // 56 need a second, and 119 fit two while 120 need three. The lengths 63, 64 and 65 straddle a
  // full block.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {eightTimes("1234567890"), "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes");
    EXPECT_EQ(MD5::hexString(MD5::hash(c.text)), c.digest);
    // The same digest is expected whether the input arrives as a string or as Data bytes.
    EXPECT_EQ(MD5::hexString(MD5::hash(platform::Data(c.text.begin(), c.text.end()))), c.digest);
  }
}

// Calls `start` `count` times (with 0, 1, ... and a completion) and waits (5 s at most) until
// every completion has been called.
bool waitForCompletions(int count, const std::function<void(int, std::function<void()>)>& start) {
  // The completions may run on other threads, so `done` is only touched under the mutex.
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  for (int i = 0; i < count; ++i) {
    start(i, [&] {
      std::lock_guard lock(mutex);
      ++done;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  // The predicate is checked before waiting and after each wakeup, so completions that ran before
  // the wait count too. False means five seconds passed with some completions still outstanding.
  return changed.wait_for(lock, std::chrono::seconds(5), [&] { return done == count; });
}

// The outside components' shared clients: the default one until another is installed, the
// installed one from then on, and a new default after nullptr is installed.
template <class Client, class Default>
void checkReplaceable(std::shared_ptr<Client> replacement) {
  // Repeated calls to shared() are expected to return the same object until setShared changes it.
  const auto first = Client::shared();
  ASSERT_TRUE(std::dynamic_pointer_cast<Default>(first));
  EXPECT_EQ(Client::shared(), first);
  Client::setShared(replacement);
  EXPECT_EQ(Client::shared(), replacement);
  // Installing nullptr is expected to make the next shared() build a new default rather than
  // return null.
  Client::setShared(nullptr);
  const auto fresh = Client::shared();
  EXPECT_TRUE(std::dynamic_pointer_cast<Default>(fresh));
  // The replacement is itself a default client, so only this inequality shows that a new object
  // was made.
  EXPECT_NE(fresh, replacement);
}

TEST(OutsideClients, SharedClientsAreReplaceable) {
  platform::testing::TempHome home;
  {
    SCOPED_TRACE("messaging");
    checkReplaceable<platform::MessagingClient, platform::DefaultMessagingClient>(
        std::make_shared<platform::DefaultMessagingClient>());
  }
  {
    SCOPED_TRACE("attribution");
    checkReplaceable<platform::AttributionClient, platform::DefaultAttributionClient>(
        std::make_shared<platform::DefaultAttributionClient>());
  }
}

// Asks for the token once and waits for the completion. The error argument is ignored, and a
// timeout is reported by the EXPECT, leaving the result empty.
std::optional<std::string> fetchToken(platform::MessagingClient& client) {
  std::optional<std::string> token;
  EXPECT_TRUE(waitForCompletions(1, [&](int, std::function<void()> done) {
    client.token(
        [&token, done](std::optional<std::string> fetched, std::optional<platform::Error>) {
          token = std::move(fetched);
          done();
        });
  }));
  return token;
}

// Each deletion gives a new registration token, also when several run at once: deletions that
// overlap must not count as one.
TEST(DefaultMessagingClient, OverlappingDeletionsEachAdvanceTheToken) {
  constexpr int kDeletions = 16;
  const platform::Data deviceToken{0xde, 0xad, 0xbe, 0xef};
  // Each run uses a fresh home and client with the same device token. It starts all sixteen
  // deletions at once or one after another, each waited for, then fetches the token.
  auto tokenAfter = [&](bool overlapping) {
    platform::testing::TempHome home;
    platform::DefaultMessagingClient client;
    client.setAPNSToken(deviceToken);
    if (overlapping) {
      EXPECT_TRUE(waitForCompletions(kDeletions, [&](int, std::function<void()> done) {
        client.deleteToken([done](std::optional<platform::Error>) { done(); });
      }));
    } else {
      for (int i = 0; i < kDeletions; ++i) {
        EXPECT_TRUE(waitForCompletions(1, [&](int, std::function<void()> done) {
          client.deleteToken([done](std::optional<platform::Error>) { done(); });
        }));
      }
    }
    return fetchToken(client);
  };
  const auto sequential = tokenAfter(false);
  ASSERT_TRUE(sequential);
  // If overlapping deletions were folded together, the overlapping run would end on an earlier
  // token than the sequential one, and the two would differ.
  EXPECT_EQ(tokenAfter(true), sequential);
}

// A token fetched after a deletion was asked for is never the deleted one, even when the
// deletion has not completed yet.
TEST(DefaultMessagingClient, AFetchAfterADeletionGetsTheNewToken) {
  platform::testing::TempHome home;
  platform::DefaultMessagingClient client;
  client.setAPNSToken(platform::Data{0xca, 0xfe});
  auto before = fetchToken(client);
  ASSERT_TRUE(before);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::optional<std::string> after;
    // Index 0 starts the deletion before index 1 starts the fetch on this thread, so the fetch is
    // asked for after the deletion while neither may have completed.
    EXPECT_TRUE(waitForCompletions(2, [&](int i, std::function<void()> done) {
      if (i == 0) {
        client.deleteToken([done](std::optional<platform::Error>) { done(); });
      } else {
        client.token(
            [&after, done](std::optional<std::string> token, std::optional<platform::Error>) {
              after = std::move(token);
              done();
            });
      }
    }));
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    // Each round compares against the previous round's token, so every one of the twenty deletions
    // must give a new one.
    before = after;
  }
}

// Entries reach the hook only while it is set, so the third line is in the file but not among the
// two captured. Each message still takes one JSON line, quotes and newline included.
TEST(OSLog, WritesJSONLinesWithoutAJournalAndFeedsTheCaptureHook) {
  platform::testing::TempHome home;
  std::vector<platform::OSLogEntry> captured;
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& e) { captured.push_back(e); });
  platform::OSLog log("com.example.app", "Cat");
  log.log(platform::OSLogType::debug, "first \"line\"");
  log.log(platform::OSLogType::error, "second\nline");
  platform::OSLog::setCaptureHook(nullptr);
  log.log(platform::OSLogType::info, "third");
  platform::OSLog::flush();

  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[1].message, "second\nline");
  EXPECT_EQ(captured[1].type, platform::OSLogType::error);

  std::ifstream file(home.path() / "Logs" / "system.log");
  std::vector<Dictionary> lines;
  for (std::string line; std::getline(file, line);) {
    auto parsed = platform::JSONSerialization::jsonObject(line);
    ASSERT_TRUE(parsed && parsed->asDictionary()) << line;
    lines.push_back(*parsed->asDictionary());
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(*lines[0].find("message"), Value("first \"line\""));
  EXPECT_EQ(*lines[0].find("subsystem"), Value("com.example.app"));
  EXPECT_EQ(*lines[0].find("category"), Value("Cat"));
  EXPECT_EQ(*lines[0].find("type"), Value("Debug"));
  EXPECT_EQ(*lines[1].find("type"), Value("Error"));
  EXPECT_EQ(*lines[2].find("message"), Value("third"));
}

// A profile locale wins over LANG. Without one, LANG is parsed: C gives neither code, and a region
// is absent when the identifier has none, as for fr. A region may be a numeric area such as 419.
TEST(CurrentLocale, FromTheProfileElseTheEnvironment) {
  struct Case {
    std::optional<std::string> profile;
    const char* lang;
    std::optional<std::string> language, region;
  };
  const Case cases[] = {
      {std::nullopt, "en_GB.UTF-8", "en", "GB"},
      {std::nullopt, "C.UTF-8", std::nullopt, std::nullopt},
      {std::nullopt, "", "en", "US"},  // nothing set: en_US_POSIX
      {"zh-Hans-CN", "en_GB", "zh", "CN"},
      {"es_419", "en_GB", "es", "419"},
      {"fr", "en_GB", "fr", std::nullopt},
  };
  const char* savedLang = std::getenv("LANG");
  const std::string saved = savedLang ? savedLang : "";
  // Under POSIX, LC_ALL overrides LANG, so it is cleared to let each case's LANG count.
  unsetenv("LC_ALL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    platform::DeviceProfile profile;
    profile.locale = c.profile;
    platform::DeviceProfile::setCurrent(profile);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(platform::CurrentLocale::languageCode(), c.language);
    EXPECT_EQ(platform::CurrentLocale::regionCode(), c.region);
  }
  // LANG goes back to its old value, or to empty if it was unset.
  setenv("LANG", saved.c_str(), 1);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

// TZ is accepted with a leading colon or as a full zoneinfo path, and both reduce to the zone
// name. A profile's timeZone overrides TZ.
TEST(CurrentLocale, TimeZoneFromTheProfileElseTZ) {
  const char* savedTZ = std::getenv("TZ");
  const std::string saved = savedTZ ? savedTZ : "";
  platform::DeviceProfile profile;
  platform::DeviceProfile::setCurrent(profile);
  setenv("TZ", ":America/New_York", 1);
  EXPECT_EQ(platform::CurrentLocale::timeZoneIdentifier(), "America/New_York");
  setenv("TZ", "/usr/share/zoneinfo/Asia/Tokyo", 1);
  EXPECT_EQ(platform::CurrentLocale::timeZoneIdentifier(), "Asia/Tokyo");
  profile.timeZone = "Europe/Berlin";
  platform::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(platform::CurrentLocale::timeZoneIdentifier(), "Europe/Berlin");
  platform::DeviceProfile::setCurrent(std::nullopt);
  // An absent TZ and an empty one differ for the C library, so the variable is unset again when it
  // was absent.
  if (savedTZ) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

// The languages are the JSON files under strings. The user's language goes first when it matches
// one by language alone (de_AT to de) or with its region (pt_BR to pt-BR). The others follow as
// en, de, pt-BR.
TEST(Bundle, PreferredLocalizationsPutTheUsersLanguageFirst) {
  platform::testing::TempHome home;
  auto folder = home.path() / "Bundle";
  std::filesystem::create_directories(folder / "strings");
  for (const char* language : {"en", "de", "pt-BR"}) {
    std::ofstream(folder / "strings" / (std::string(language) + ".json")) << "{}";
  }
  platform::Bundle bundle(folder);
  struct Case {
    const char* locale;
    std::vector<std::string> order;
  };
  const Case cases[] = {{"de_AT", {"de", "en", "pt-BR"}},
                        {"pt_BR", {"pt-BR", "en", "de"}},
                        {"ja_JP", {"en", "de", "pt-BR"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    platform::DeviceProfile profile;
    profile.locale = c.locale;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(bundle.preferredLocalizations(), c.order);
  }
  platform::DeviceProfile::setCurrent(std::nullopt);
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(platform::Bundle(home.path() / "none").preferredLocalizations().empty());
}

// Components compare numerically: 17.10 is past 17.2, 17.1.9 is before it, and a missing minor
// counts as 0, so 16 meets 16.0.
TEST(DeviceProfile, SystemVersionComparison) {
  platform::DeviceProfile profile;
  const std::tuple<const char*, int, int, bool> cases[] = {
      {"17.2", 17, 2, true}, {"17.1.9", 17, 2, false}, {"18", 17, 2, true},
      {"16", 16, 0, true},   {"15.7", 16, 0, false},   {"17.10", 17, 2, true}};
  for (const auto& [version, major, minor, atLeast] : cases) {
    SCOPED_TRACE(version);
    profile.systemVersion = version;
    EXPECT_EQ(profile.systemVersionAtLeast(major, minor), atLeast);
  }
}

// Dictionaries print in insertion order, doubles keep a decimal point, and strings are quoted and
// escaped inside containers but bare at the top level. Data prints only its byte count.
TEST(Description, ThePlatformsTextForm) {
  EXPECT_EQ(platform::description(Dictionary{}), "[:]");
  EXPECT_EQ(platform::description(Dictionary{{"b", "x\"y"}, {"a", 1}, {"t", true}, {"d", 2.0}}),
            "[\"b\": \"x\\\"y\", \"a\": 1, \"t\": true, \"d\": 2.0]");
  EXPECT_EQ(platform::description(Value(platform::Data(32, 0))), "32 bytes");
  EXPECT_EQ(platform::description(Value("top level")), "top level");
  EXPECT_EQ(platform::description(Value(platform::Array{Value("a"), Value(0.5)})), "[\"a\", 0.5]");
}

// Unsigned values above the signed 64-bit range print as themselves. Dates print in UTC from
// seconds since 1970, and -0.5 falls back to the second before the epoch. Years may be 0, above
// 9999 or negative, and non-finite or huge values print as the number.
TEST(Description, EveryNumberAndDateAsItIs) {
  const std::pair<Value, const char*> cases[] = {
      {Value(9223372036854775809ULL), "9223372036854775809"},
      {Value(18446744073709551615ULL), "18446744073709551615"},
      {Value(platform::Date{0}), "1970-01-01 00:00:00 +0000"},
      {Value(platform::Date{-0.5}), "1969-12-31 23:59:59 +0000"},
      {Value(platform::Date{951782400}), "2000-02-29 00:00:00 +0000"},
      {Value(platform::Date{-62135596801.0}), "0-12-31 23:59:59 +0000"},
      {Value(platform::Date{253402300800.0}), "10000-01-01 00:00:00 +0000"},
      // Past what the C library's broken-down time holds, and past 64-bit seconds.
      {Value(platform::Date{1e17}), "3168875820-09-06 09:46:40 +0000"},
      {Value(platform::Date{-1e17}), "-3168871881-04-27 14:13:20 +0000"},
      {Value(platform::Date{1e300}), "1e+300"},
      {Value(platform::Date{-HUGE_VAL}), "-inf"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(platform::description(value), text);
  }
}

}  // namespace
