#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/foundation/uuid.h"
#include "platform/uikit/color.h"
#include "platform/uikit/trait_collection.h"

namespace {

using platform::UIUserInterfaceStyle;

TEST(UITraitCollection, StyleFromTheDeviceProfile) {
  const std::pair<const char*, UIUserInterfaceStyle> cases[] = {
      {"light", UIUserInterfaceStyle::light},
      {"dark", UIUserInterfaceStyle::dark},
      {"Dark", UIUserInterfaceStyle::unspecified},
  };
  for (const auto& [style, expected] : cases) {
    SCOPED_TRACE(style);
    platform::DeviceProfile profile;
    profile.interfaceStyle = style;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(platform::UITraitCollection::current().userInterfaceStyle, expected);
  }
  platform::DeviceProfile::setCurrent(platform::DeviceProfile{});
  EXPECT_EQ(platform::UITraitCollection::current().userInterfaceStyle, UIUserInterfaceStyle::light);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

TEST(UIColor, AlphaReplacementKeepsTheOtherComponents) {
  platform::UIColor color(0.1, 0.2, 0.3, 1.0);
  EXPECT_EQ(color.withAlphaComponent(0.9), platform::UIColor(0.1, 0.2, 0.3, 0.9));
}

TEST(UUID, RandomVersionFourInCanonicalText) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    platform::UUID id;
    const std::string text = id.uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// Identifiers come from a per-thread random stream: threads, a forked child and the stream's
// renewal after a MiB must never repeat one.
TEST(UUID, NoRepeatsAcrossThreadsForksAndStreamRenewal) {
  std::unordered_set<std::string> seen;
  for (int i = 0; i < 70000; ++i) seen.insert(platform::UUID().uuidString());  // past 1 MiB
  EXPECT_EQ(seen.size(), 70000u);

  std::vector<std::string> fromThreads[2];
  for (auto& list : fromThreads) {
    std::thread([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(platform::UUID().uuidString());
    }).join();
  }
  for (const auto& list : fromThreads) {
    for (const auto& text : list) EXPECT_TRUE(seen.insert(text).second) << text;
  }

  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string text = platform::UUID().uuidString();
    [[maybe_unused]] const ssize_t written = ::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string fromChild(36, ' ');
  ASSERT_EQ(::read(channel[0], fromChild.data(), fromChild.size()), 36);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_NE(fromChild, platform::UUID().uuidString());
  EXPECT_EQ(seen.count(fromChild), 0u);
}

}  // namespace
