/*
 * Tests the shared widget helper against a fake home folder. The checks cover where the app-group
 * container lies and that it vanishes once removed, and that readJSONFile yields only top-level
 * JSON objects. They also cover how dark mode is chosen from settings keys before the system
 * style, and how colorFromHex reads six- or eight-digit hex text.
 */
#include "widget_helper.h"

#include "widget_test_support.h"

namespace {

using widgets::WidgetHelper;
using Helper = widgets::testing::WidgetEnvironment;

// The container is the app group folder under the test home; once it is removed, the URL is
// absent.
TEST_F(Helper, ContainerIsTheAppGroupsFolder) {
  auto url = WidgetHelper::groupContainerURL();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), (home_ / "AppGroups" / std::string(widgets::appGroupIdentifier)).string());
  removeContainer();
  EXPECT_FALSE(WidgetHelper::groupContainerURL());
}

// Only valid UTF-8 that parses as a JSON object yields a dictionary. Keys are counted at the top
// level only, so {"a":1,"b":[true]} gives 2.
TEST_F(Helper, ReadJSONFileGivesOnlyTopLevelObjects) {
  struct Case {
    const char* name;
    std::optional<const char*> content;  // none: no file
    bool container;
    std::optional<std::size_t> keys;  // none: no dictionary
  };
  const Case cases[] = {
      {"object", R"({"a":1,"b":[true]})", true, 2},
      {"empty object", "{}", true, 0},
      {"no container", R"({"a":1})", false, std::nullopt},
      {"no file", std::nullopt, true, std::nullopt},
      {"malformed", R"({"a":)", true, std::nullopt},
      {"array", "[1,2]", true, std::nullopt},
      {"text fragment", R"("dark")", true, std::nullopt},
      {"empty file", "", true, std::nullopt},
      {"not UTF-8", "{\"a\":\"\xff\"}", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    if (c.content) writeFile("settings.json", *c.content);
    if (!c.container) removeContainer();
    auto result = WidgetHelper::readJSONFile("settings.json");
    ASSERT_EQ(result.has_value(), c.keys.has_value());
    if (result) {
      EXPECT_EQ(result->size(), *c.keys);
    }
  }
}

// A textual newThemeKind decides alone: "dark" and "peace" give dark, and any other text gives
// light. Otherwise a textual themeKind decides, with "black", "dark" or "purple" giving dark. With
// neither key as text, or no readable object, the system style decides.
TEST_F(Helper, DarkModeFromTheSettingsThenTheSystem) {
  struct Case {
    std::optional<const char*> settings;  // none: no file
    const char* systemStyle;
    bool dark;
  };
  const Case cases[] = {
      {R"({"newThemeKind":"dark"})", "light", true},
      {R"({"newThemeKind":"peace"})", "light", true},
      {R"({"newThemeKind":"light","themeKind":"black"})", "dark", false},  // the new key alone
      {R"({"newThemeKind":"Peace"})", "dark", false},                      // case-sensitive
      {R"({"newThemeKind":1,"themeKind":"purple"})", "light", true},       // non-text passed over
      {R"({"themeKind":"black"})", "light", true},
      {R"({"themeKind":"dark"})", "light", true},
      {R"({"themeKind":"white"})", "dark", false},
      {R"({"newThemeKind":null,"themeKind":false})", "dark", true},
      {R"({"other":"dark"})", "light", false},
      {"{}", "dark", true},
      {"{}", "light", false},
      {"[\"dark\"]", "dark", true},
      {"dark", "light", false},
      {std::nullopt, "dark", true},
      {std::nullopt, "light", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings.value_or("<no file>")) + " / system " + c.systemStyle);
    startOver();
    setSystemStyle(c.systemStyle);
    if (c.settings) writeFile("settings.json", *c.settings);
    EXPECT_EQ(WidgetHelper::resolveDarkMode(), c.dark);
  }
  // With the container gone, the settings cannot be read, so the light system style wins over the
  // dark theme.
  startOver();
  writeFile("settings.json", R"({"newThemeKind":"dark"})");
  removeContainer();
  setSystemStyle("light");
  EXPECT_FALSE(WidgetHelper::resolveDarkMode());
}

// Blanks, Unicode ones included, are trimmed and a leading # is dropped. Six characters read as
// RRGGBB and eight as AARRGGBB, counted as characters rather than bytes, and any other length
// gives opaque black. A pair uses only its leading hex digits, so "GG" leaves its start value, 0
// or alpha 255, while "1G" gives 1.
TEST(ColorFromHex, ComponentsFromSixOrEightDigits) {
  struct Case {
    const char* text;
    unsigned red, green, blue, alpha;
  };
  const Case cases[] = {
      {" #15181a\n", 0x15, 0x18, 0x1A, 255},
      {"#8015181A", 0x15, 0x18, 0x1A, 0x80},
      {"15181A", 0x15, 0x18, 0x1A, 255},
      {"#FFFFFF", 255, 255, 255, 255},
      {"\xC2\xA0#f5f7fb\xE2\x80\xA8", 0xF5, 0xF7, 0xFB, 255},  // Unicode blanks trimmed
      {"#123", 0, 0, 0, 255},
      {"", 0, 0, 0, 255},
      {"#", 0, 0, 0, 255},
      {"#15181A00FF", 0, 0, 0, 255},
      {"# 15181A", 0, 0, 0, 255},          // seven characters after "#"
      {"#GG1812", 0, 0x18, 0x12, 255},     // a pair without a leading digit keeps its start value
      {"#1G1812", 0x01, 0x18, 0x12, 255},  // only the leading digits of a pair count
      {"#ZZ15181A", 0x15, 0x18, 0x1A, 255},
      {"#\xC3\x84"
       "B1812",
       0, 0x18, 0x12, 255},  // six characters, one of them not ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = WidgetHelper::colorFromHex(c.text);
    // Components are byte values over 255, so an alpha of 0x80 is 128/255.
    EXPECT_DOUBLE_EQ(color.red(), c.red / 255.0);
    EXPECT_DOUBLE_EQ(color.green(), c.green / 255.0);
    EXPECT_DOUBLE_EQ(color.blue(), c.blue / 255.0);
    EXPECT_DOUBLE_EQ(color.alpha(), c.alpha / 255.0);
  }
}

}  // namespace
