// The push kit's debug screen: the app's pending local notifications, one row each, and where the
// screen is presented from.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"
#include "platform/usernotifications/notification_content.h"

namespace pushkit {

// Lists the pending requests of the app's notification centre, in the centre's order, one
// 150-point row per request: when it fires next, whether its calendar trigger repeats, its
// do-not-disturb rule and its body. It is the data source and the delegate of its own table.
// The list is read once, when the view loads, and not refreshed while the screen is shown.
// A main-thread object, like every view controller: the row texts are built on the
// notification centre's queue, the list and the table are touched on the main queue only. Make
// it with std::make_shared: the table holds it weakly, and the pending-list answer keeps it
// alive until the list has arrived.
class LocalPushDebugViewController
    : public platform::UIViewController,
      public platform::UITableViewDataSource,
      public platform::UITableViewDelegate,
      public std::enable_shared_from_this<LocalPushDebugViewController> {
 public:
  LocalPushDebugViewController();
  // There are no interface files: made as with the plain constructor, both ignored.
  LocalPushDebugViewController(std::optional<std::string> nibName, const platform::Bundle* bundle);
  // Construction from an archive is not supported: ends the program with the message
  // "init(coder:) has not been implemented".
  explicit LocalPushDebugViewController(const platform::NSCoder& coder);

  // The cell reuse identifier, "LocalPushDebugCell".
  const std::string reuseID = "LocalPushDebugCell";

  // The table, made on first use and then kept: white, with this controller as its data source
  // and delegate, and the plain cell registered for reuseID.
  virtual const std::shared_ptr<platform::UITableView>& tableView();
  // None until the pending requests have been read; then one text per pending request.
  const std::optional<std::vector<std::string>>& notificationStrings() const {
    return notificationStrings_;
  }

  // Adds the table over the whole view and asks the notification centre for the pending
  // requests; their texts arrive on the main queue, and the table reloads.
  void viewDidLoad() override;

  // The count of notificationStrings(), 0 while it is absent.
  int numberOfRowsInSection(platform::UITableView& tableView, int section) override;
  // A cell dequeued with reuseID whose text label shows the row's text (nothing while the list is
  // absent) on any number of lines, the font shrinking to fit.
  std::shared_ptr<platform::UITableViewCell> cellForRowAt(
      platform::UITableView& tableView, const platform::IndexPath& indexPath) override;
  // 150 points for every row.
  double heightForRowAt(platform::UITableView& tableView,
                        const platform::IndexPath& indexPath) override;

  // The row text of `request`: its time part ("按日历 repeat：" + "true"/"false" + date for a
  // calendar trigger, "按时间" + date for a time-interval trigger, "无时间" when there is no next
  // fire date or another trigger), then " 防打扰类型：" + the text form of the user info's
  // "vmr_disturb_type" (or "nil"), then " - " + the body. `formatter` writes the date.
  static std::string notificationString(const platform::UNNotificationRequest& request,
                                        const platform::DateFormatter& formatter);
  // The formatter of the row dates: Gregorian, "en_US_POSIX", "yyyy-MM-dd HH:mm:ss", in the
  // device's time zone.
  static std::unique_ptr<platform::DateFormatter> makeDateFormatter();

 private:
  std::shared_ptr<platform::UITableView> tableView_;
  std::optional<std::vector<std::string>> notificationStrings_;
};

// The app's key window: platform::keyWindow(), the first key window of the first connected scene
// that is foreground-active and shows windows (no other scene searched), or nullptr. Main thread.
platform::UIWindow* keyWindow();

// The controller visibly on top, starting from `viewController` (never null for a controller):
// a navigation controller with controllers continues with its last one; else a tab bar
// controller with a selected controller continues with that; else a controller that presents
// one continues with the presented one; else the controller itself. Main thread.
std::shared_ptr<platform::UIViewController> topViewController(
    std::shared_ptr<platform::UIViewController> viewController);

}  // namespace pushkit
