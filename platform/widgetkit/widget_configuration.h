// Widgets and their configurations: a kind, a timeline provider and the content builder that
// turns each entry into what the host draws, with the gallery's name, description and families.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/widgetkit/timeline_provider.h"
#include "platform/widgetkit/widget_content.h"

namespace platform {

// One entry as the host holds it: its date, its fields as a value (for printing; dates stay
// Date values) and the builder of its content. A plain value; build the content on the thread
// that draws it.
struct HostedEntry {
  Date date;
  Value value;
  std::function<WidgetContent()> content;
};

// A timeline as the host holds it. A plain value: copies may go to any thread.
struct HostedTimeline {
  std::vector<HostedEntry> entries;
  TimelineReloadPolicy policy;
};

// The fields of `entry` for printing: `entryValue(entry)` when the entry's namespace declares
// one (found by argument-dependent lookup), else a dictionary of its date alone.
template <TimelineEntry Entry>
Value describeEntry(const Entry& entry) {
  if constexpr (requires {
                  { entryValue(entry) } -> std::convertible_to<Value>;
                }) {
    return entryValue(entry);
  } else {
    return Dictionary{{"date", Date(entry.date)}};
  }
}

// A widget's configuration, type-erased over its entry type. Immutable value: the modifiers
// return new configurations. The host calls it from one thread at a time; it never calls the
// provider concurrently with itself.
class WidgetConfiguration {
 public:
  const std::string& kind() const { return kind_; }
  // The name and description the widget gallery shows ("" until set).
  const std::string& displayName() const { return displayName_; }
  const std::string& descriptionText() const { return description_; }
  // The families the widget offers (all system families until set).
  const std::vector<WidgetFamily>& families() const { return families_; }

  WidgetConfiguration configurationDisplayName(std::string name) const;
  WidgetConfiguration description(std::string text) const;
  WidgetConfiguration supportedFamilies(std::vector<WidgetFamily> families) const;

  // The provider's placeholder entry.
  HostedEntry placeholder(const TimelineProviderContext& context) const;
  // The entry the provider hands its snapshot completion (the first, should it call twice), or
  // nothing when it has not called it by the time getSnapshot returns.
  std::optional<HostedEntry> snapshot(const TimelineProviderContext& context) const;
  // The same for the timeline completion.
  std::optional<HostedTimeline> timeline(const TimelineProviderContext& context) const;

  // The type-erased provider and content builder behind a configuration; immutable, called from
  // the host's thread.
  class Source {
   public:
    virtual ~Source() = default;
    virtual HostedEntry placeholder(const TimelineProviderContext& context) const = 0;
    virtual std::optional<HostedEntry> snapshot(const TimelineProviderContext& context) const = 0;
    virtual std::optional<HostedTimeline> timeline(
        const TimelineProviderContext& context) const = 0;
  };
  WidgetConfiguration(std::string kind, std::shared_ptr<const Source> source);

 private:
  std::string kind_;
  std::string displayName_;
  std::string description_;
  std::vector<WidgetFamily> families_{WidgetFamily::systemSmall, WidgetFamily::systemMedium,
                                      WidgetFamily::systemLarge, WidgetFamily::systemExtraLarge};
  std::shared_ptr<const Source> source_;
};

namespace detail {

template <class Provider, class Builder>
class StaticSource final : public WidgetConfiguration::Source {
 public:
  using Entry = typename Provider::Entry;

  StaticSource(Provider provider, Builder builder)
      : provider_(std::move(provider)), builder_(std::move(builder)) {}

  HostedEntry placeholder(const TimelineProviderContext& context) const override {
    return host(provider_.placeholder(context));
  }
  std::optional<HostedEntry> snapshot(const TimelineProviderContext& context) const override {
    // Shared, so a completion called after getSnapshot returned writes nowhere harmful.
    auto received = std::make_shared<std::optional<Entry>>();
    provider_.getSnapshot(context, [received](Entry entry) {
      if (!*received) *received = std::move(entry);
    });
    if (!*received) return std::nullopt;
    return host(**received);
  }
  std::optional<HostedTimeline> timeline(const TimelineProviderContext& context) const override {
    auto received = std::make_shared<std::optional<Timeline<Entry>>>();
    provider_.getTimeline(context, [received](Timeline<Entry> timeline) {
      if (!*received) *received = std::move(timeline);
    });
    if (!*received) return std::nullopt;
    HostedTimeline hosted{{}, (*received)->policy};
    for (const Entry& entry : (*received)->entries) hosted.entries.push_back(host(entry));
    return hosted;
  }

 private:
  HostedEntry host(const Entry& entry) const {
    Builder builder = builder_;
    return HostedEntry{Date(entry.date), describeEntry(entry),
                       [builder, entry] { return WidgetContent(builder(entry)); }};
  }

  Provider provider_;
  Builder builder_;
};

}  // namespace detail

// A configuration of `kind` whose entries come from `provider` and whose content is
// `content(entry)` (a view or a WidgetContent). The provider and builder are copied in and
// called on the host's thread.
template <class Provider, class Builder>
requires std::derived_from<Provider, TimelineProvider<typename Provider::Entry>> &&
    std::convertible_to<std::invoke_result_t<const Builder&, const typename Provider::Entry&>,
                        WidgetContent>
        WidgetConfiguration StaticConfiguration(std::string kind, Provider provider,
                                                Builder content) {
  return WidgetConfiguration(std::move(kind),
                             std::make_shared<const detail::StaticSource<Provider, Builder>>(
                                 std::move(provider), std::move(content)));
}

// A widget: a value whose body() gives its configuration.
template <class W>
concept Widget = requires(const W& widget) {
  { widget.body() } -> std::convertible_to<WidgetConfiguration>;
};

// A widget bundle: a value whose body() gives its widgets' configurations in gallery order.
template <class B>
concept WidgetBundle = requires(const B& bundle) {
  { bundle.body() } -> std::convertible_to<std::vector<WidgetConfiguration>>;
};

}  // namespace platform
