/*
 * Shows the pending local notification requests as rows of text in a table. tableView makes the
 * table lazily, with the controller as its delegate and data source. viewDidLoad adds the table,
 * asks the notification center for the pending requests and turns each request into one line of
 * trigger time, disturb type and body. It then passes the lines to the main queue, which stores
 * them and reloads the table. keyWindow and topViewController find the window and the controller
 * shown on top.
 */
#include "OrvantaPushKit/local_push_debug_view_controller.h"

#include "OrvantaPushKit/ov_push_data.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/description.h"
#include "platform/foundation/fatal_error.h"
#include "platform/uikit/color.h"
#include "platform/uikit/container_view_controllers.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_trigger.h"

namespace pushkit {

using platform::UITableView;

namespace {

constexpr double kRowHeight = 150;

// A calendar trigger gives its repeats flag and next date, and an interval trigger gives its next
// date; any other trigger, a null one or one with no next date gives the no-time text.
std::string timePart(const platform::UNNotificationTrigger* trigger,
                     const platform::DateFormatter& formatter) {
  if (const auto* calendar =
          dynamic_cast<const platform::UNCalendarNotificationTrigger*>(trigger)) {
    if (auto date = calendar->nextTriggerDate()) {
      return std::string("按日历 repeat：") + (calendar->repeats() ? "true" : "false") +
             formatter.string(*date);
    }
  } else if (const auto* interval =
                 dynamic_cast<const platform::UNTimeIntervalNotificationTrigger*>(trigger)) {
    if (auto date = interval->nextTriggerDate()) return "按时间" + formatter.string(*date);
  }
  return "无时间";
}

}  // namespace

LocalPushDebugViewController::LocalPushDebugViewController() = default;

LocalPushDebugViewController::LocalPushDebugViewController(std::optional<std::string> nibName,
                                                           const platform::Bundle* bundle)
    : UIViewController(std::move(nibName), bundle) {}

LocalPushDebugViewController::LocalPushDebugViewController(const platform::NSCoder& coder)
    : UIViewController(coder) {
  // Building from a coder always stops the program here.
  platform::fatalError("init(coder:) has not been implemented");
}

const std::shared_ptr<UITableView>& LocalPushDebugViewController::tableView() {
  if (!tableView_) {
    tableView_ = std::make_shared<UITableView>();
    tableView_->setBackgroundColor(platform::UIColor::white());
    tableView_->setDelegate(weak_from_this());
    tableView_->setDataSource(weak_from_this());
    // Registered under reuseID so that dequeueReusableCell in cellForRowAt can hand back a cell of
    // this class.
    tableView_->registerClass<platform::UITableViewCell>(reuseID);
  }
  return tableView_;
}

void LocalPushDebugViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  const auto& table = tableView();
  view()->addSubview(table);
  table->setFrame(view()->bounds());

  // The answer holds the controller until the main-queue update has run. A controller that is
  // not shared-owned cannot be held and lists nothing.
  auto self = weak_from_this().lock();
  if (!self) return;
  platform::UNUserNotificationCenter::current().getPendingNotificationRequests(
      [self](std::vector<platform::UNNotificationRequest> requests) {
        const auto formatter = makeDateFormatter();
        std::vector<std::string> strings;
        strings.reserve(requests.size());
        for (const auto& request : requests) {
          strings.push_back(notificationString(request, *formatter));
        }
        // The lines move into the main-queue block, so the stored list and the reload change only
        // on the main queue.
        platform::DispatchQueue::main().async([self, strings = std::move(strings)]() mutable {
          self->notificationStrings_ = std::move(strings);
          self->tableView()->reloadData();
        });
      });
}

int LocalPushDebugViewController::numberOfRowsInSection(UITableView&, int) {
  // The list stays unset until the first answer is stored, and an unset list reads as zero rows.
  return notificationStrings_ ? static_cast<int>(notificationStrings_->size()) : 0;
}

std::shared_ptr<platform::UITableViewCell> LocalPushDebugViewController::cellForRowAt(
    UITableView& tableView, const platform::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCell(reuseID, indexPath);
  const auto& label = cell->textLabel();
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A row outside the list gets no text, so a reused cell never keeps an earlier row's line.
  if (notificationStrings_ && indexPath.row >= 0 && row < notificationStrings_->size()) {
    label->setText((*notificationStrings_)[row]);
  } else {
    label->setText(std::nullopt);
  }
  // Zero lines lets the label wrap onto as many lines as it needs.
  label->setNumberOfLines(0);
  label->setAdjustsFontSizeToFitWidth(true);
  return cell;
}

double LocalPushDebugViewController::heightForRowAt(UITableView&, const platform::IndexPath&) {
  return kRowHeight;
}

std::string LocalPushDebugViewController::notificationString(
    const platform::UNNotificationRequest& request, const platform::DateFormatter& formatter) {
  // A request without the disturb-type key in userInfo shows nil between the time and the body.
  const platform::Value* rule = request.content().userInfo().find(payload::kDisturbType);
  return timePart(request.trigger().get(), formatter) + " 防打扰类型：" +
         (rule ? platform::description(*rule) : "nil") + " - " + request.content().body();
}

std::unique_ptr<platform::DateFormatter> LocalPushDebugViewController::makeDateFormatter() {
  // The Gregorian calendar and the POSIX locale keep the text in the same 24-hour yyyy-MM-dd
  // HH:mm:ss form whatever the user's calendar or region.
  auto formatter = std::make_unique<platform::DateFormatter>();
  formatter->setCalendar(platform::Calendar(platform::Calendar::Identifier::gregorian));
  formatter->setLocale(platform::Locale("en_US_POSIX"));
  formatter->setDateFormat("yyyy-MM-dd HH:mm:ss");
  return formatter;
}

platform::UIWindow* keyWindow() { return platform::keyWindow(); }

std::shared_ptr<platform::UIViewController> topViewController(
    std::shared_ptr<platform::UIViewController> viewController) {
  // Steps to the last controller of a non-empty navigation stack, the selected tab or the
  // presented controller, and stops when none of these applies; a null input comes back null.
  while (viewController) {
    if (auto* navigation = dynamic_cast<platform::UINavigationController*>(viewController.get());
        navigation && !navigation->viewControllers().empty()) {
      viewController = navigation->viewControllers().back();
    } else if (auto* tabs = dynamic_cast<platform::UITabBarController*>(viewController.get());
               tabs && tabs->selectedViewController()) {
      viewController = tabs->selectedViewController();
    } else if (auto presented = viewController->presentedViewController()) {
      viewController = std::move(presented);
    } else {
      break;
    }
  }
  return viewController;
}

}  // namespace pushkit
