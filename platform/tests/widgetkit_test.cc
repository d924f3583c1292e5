/*
 * Tests WidgetConfiguration and WidgetHost with a provider that calls each completion a chosen
 * number of times. They check that the host keeps only the first result and returns none when no
 * completion comes. They also check that modifiers return new configurations and leave the
 * original alone. Finally, they check that the host's content margins depend on the current device
 * profile's system version.
 */
#include <gtest/gtest.h>

#include "platform/foundation/environment.h"
#include "platform/ui/stacks.h"
#include "platform/ui/view.h"
#include "platform/widgetkit/widget_configuration.h"
#include "platform/widgetkit/widget_host.h"

namespace {

using namespace platform;

struct PlainEntry {
  Date date;
  int number = 0;
};

// Calls each completion `calls` times, with entries numbered 1, 2, ...
class CountingProvider final : public TimelineProvider<PlainEntry> {
 public:
  explicit CountingProvider(int calls) : calls_(calls) {}
  PlainEntry placeholder(const TimelineProviderContext&) const override { return {Date{10}, 0}; }
  void getSnapshot(const TimelineProviderContext&,
                   std::function<void(PlainEntry)> completion) const override {
    // Placeholder, snapshot, timeline entry and reload dates (10, 20, 30, 40) all differ, so each
    // assertion shows which call a result came from.
    for (int i = 1; i <= calls_; ++i) completion({Date{20}, i});
  }
  void getTimeline(const TimelineProviderContext&,
                   std::function<void(Timeline<PlainEntry>)> completion) const override {
    for (int i = 1; i <= calls_; ++i) {
      completion({{{Date{30}, i}}, TimelineReloadPolicy::after(Date{40})});
    }
  }

 private:
  int calls_;
};

// Each entry's view is tagged "entry N", so finding that id in a layout reveals which completion's
// entry was rendered.
WidgetConfiguration configuration(int calls) {
  return StaticConfiguration("Plain", CountingProvider(calls), [](const PlainEntry& entry) {
    return ui::View(ui::Color::white).id("entry " + std::to_string(entry.number));
  });
}

// With two completions the host keeps entry 1, the first one delivered. With none, snapshot and
// timeline are empty, but placeholder still comes from the provider with date 10.
TEST(WidgetKit, HostTakesTheFirstCompletionAndNothingWithoutOne) {
  const WidgetConfiguration twice = configuration(2);
  auto snapshot = twice.snapshot({});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->date, Date{20});
  EXPECT_TRUE(WidgetHost::layout(snapshot->content(), {10, 10}).find("entry 1"));
  auto timeline = twice.timeline({});
  ASSERT_TRUE(timeline);
  ASSERT_EQ(timeline->entries.size(), 1u);
  EXPECT_TRUE(WidgetHost::layout(timeline->entries[0].content(), {10, 10}).find("entry 1"));
  EXPECT_EQ(timeline->policy, TimelineReloadPolicy::after(Date{40}));
  // An entry type without its own description prints its date.
  EXPECT_EQ(timeline->entries[0].value, Value(Dictionary{{"date", Date{30}}}));

  const WidgetConfiguration never = configuration(0);
  EXPECT_FALSE(never.snapshot({}));
  EXPECT_FALSE(never.timeline({}));
  EXPECT_EQ(never.placeholder({}).date, Date{10});

  const WidgetConfiguration named =
      never.configurationDisplayName("Name").description("Text").supportedFamilies(
          {WidgetFamily::systemSmall});
  EXPECT_EQ(named.kind(), "Plain");
  EXPECT_EQ(named.displayName(), "Name");
  EXPECT_EQ(named.descriptionText(), "Text");
  EXPECT_EQ(named.families(), std::vector<WidgetFamily>{WidgetFamily::systemSmall});
  EXPECT_EQ(never.displayName(), "");  // the modifiers leave the original alone
  // An unmodified configuration lists four families by default.
  EXPECT_EQ(never.families().size(), 4u);
}

// With system version 17.0 the content is inset 16 points on every edge: 364 by 170 becomes 332 by
// 138 at x 16. With 16.4 there is no inset. The container background fills the whole 364 by 170 in
// both cases.
TEST(WidgetKit, HostMarginsFollowTheSystemVersion) {
  const WidgetContent content = WidgetContent(ui::View(ui::Color::black).id("view"))
                                    .containerBackground(ui::View(ui::Color::white).id("bg"));
  for (auto [version, margin] : {std::pair{"17.0", 16.0}, std::pair{"16.4", 0.0}}) {
    SCOPED_TRACE(version);
    DeviceProfile profile;
    profile.systemVersion = version;
    DeviceProfile::setCurrent(profile);
    const ui::LayoutTree tree = WidgetHost::layout(content, {364, 170});
    const ui::Rect view = tree.find("view")->frame;
    EXPECT_DOUBLE_EQ(view.x, margin);
    EXPECT_DOUBLE_EQ(view.width, 364 - 2 * margin);
    EXPECT_DOUBLE_EQ(view.height, 170 - 2 * margin);
    EXPECT_EQ(tree.find("bg")->frame, (ui::Rect{0, 0, 364, 170}));
  }
  // The profile is reset so later tests do not run under the one set here.
  DeviceProfile::setCurrent(std::nullopt);
}

}  // namespace
