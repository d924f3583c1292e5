#include <gtest/gtest.h>

#include <set>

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

}  // namespace
