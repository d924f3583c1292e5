// A temporary simulator home with the widgets' app-group container, a fixed clock, time zone
// and locale, and helpers that write the main app's files into the container.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "GridWidgets/widget_settings.h"
#include "game_fixture.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

namespace widgets::testing {

namespace fs = std::filesystem;

class WidgetEnvironment : public ::testing::Test {
 public:  // table cases reach the helpers through lambdas
  void SetUp() override {
    home_ = temp_.emplace().path();
    documents_ = home_ / "AppGroups" / std::string(appGroupIdentifier) / "Library" / "Document";
    fs::create_directories(documents_);
    platform::DeviceProfile::setCurrent(platform::DeviceProfile{});
  }

  void TearDown() override {
    platform::Clock::setNow(std::nullopt);
    platform::TimeZone::setCurrent(std::nullopt);
    platform::Locale::setCurrent(std::nullopt);
    platform::DeviceProfile::setCurrent(std::nullopt);
    temp_.reset();
  }

  // A fresh home for the next case of a table.
  void startOver() {
    TearDown();
    SetUp();
  }

  // Fixes now (ISO 8601 with offset), the time zone and the locale.
  static void setNow(const std::string& iso, const char* zone, const char* locale = "en_US") {
    platform::TimeZone::setCurrent(zone);
    platform::Locale::setCurrent(locale);
    platform::Clock::setNow(seconds(iso));
  }
  static double seconds(const std::string& iso) {
    auto parsed = platform::Clock::parse(iso);
    EXPECT_TRUE(parsed) << iso;
    return parsed.value_or(0);
  }
  static void setSystemStyle(const char* style) {
    platform::DeviceProfile profile;
    profile.interfaceStyle = style;
    platform::DeviceProfile::setCurrent(profile);
  }

  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(documents_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  void writeGames(const std::vector<fixtures::GameRow>& rows) {
    auto writer = fixtures::GameDatabaseWriter::create(databasePath());
    ASSERT_TRUE(writer);
    for (const auto& row : rows) ASSERT_TRUE(writer->insert(row));
    ASSERT_TRUE(writer->commit());
  }
  void removeContainer() { fs::remove_all(home_ / "AppGroups"); }
  fs::path databasePath() const { return documents_ / "Sudoku.db"; }

  std::optional<platform::testing::TempHome> temp_;
  fs::path home_;
  fs::path documents_;
};

}  // namespace widgets::testing
