// Notification permission: the status, the options, and the settings-return hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvantaPushKit/push_error.h"

namespace pushkit {

// The permission object the facade creates once and shares with engagement reporting. Make it
// with make() (the settings-return hook holds it weakly). The three operations may be called
// from any thread; their completions run on the main queue (except the settings-unavailable
// failure, which completes on the caller's thread). The hook is set on the main queue and is
// meant to be run and cleared there; its accessors are guarded all the same.
class Authorization : public std::enable_shared_from_this<Authorization> {
 public:
  // The app's notification authorisation as the kit reads it.
  enum class Status : std::int64_t {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    provisional = 3
  };
  // What a permission request does.
  enum class Options : std::int64_t { standard = 0, openSettings = 1, provisional = 2 };

  using StatusCompletion = std::function<void(Status)>;
  using BoolCompletion = std::function<void(bool)>;
  using RequestCompletion =
      std::function<void(bool granted, std::optional<PushError::Authorization> error)>;

  static std::shared_ptr<Authorization> make();

  // Construction from raw values: exactly 0...3 and 0...2.
  static std::optional<Status> status(std::int64_t rawValue);
  static std::optional<Options> options(std::int64_t rawValue);
  // The platform's status as the kit reads it: 0 to 3 unchanged, anything else denied.
  static Status mapPlatformStatus(std::int64_t platformStatus);
  // "notDetermined", "denied", "authorized" or "provisional".
  static std::string description(Status status);
  // Authorized or provisional.
  static bool isAuthorized(Status status);
  // Whether `option` can still change anything at `status` (false for an unknown option).
  static bool canOpen(Status status, Options option);
  // The system request's option mask: 7 for standard, 71 for provisional, 0 otherwise.
  static std::uint64_t optionMask(Options option);

  // Calls `completion` on the main queue with the mapped status.
  void getAuthorizationStatus(StatusCompletion completion);
  // Calls `completion` on the main queue with canOpen(mapped status, option).
  void canOpenAuthorization(Options option, BoolCompletion completion);
  // Runs `option`, sending "vmr_request_permission" first: the system prompt (standard,
  // provisional) or the app's notification settings page (openSettings), whose completion waits
  // for the settings-return hook. `position` only goes into the events ("void" when absent).
  // Failures complete with false and a PushError::Authorization after their error event.
  void requestAuthorization(Options option, const std::optional<std::string>& position,
                            RequestCompletion completion);

  // The settings-return hook: set after the settings page opened, replacing an earlier one.
  std::function<void()> openSystemSettingCompletion() const;
  void setOpenSystemSettingCompletion(std::function<void()> completion);
  // Takes the hook out, leaving none, so that it runs at most once whoever takes it.
  std::function<void()> takeOpenSystemSettingCompletion();

 private:
  Authorization() = default;

  mutable std::mutex mutex_;  // guards openSystemSettingCompletion_
  std::function<void()> openSystemSettingCompletion_;
};

}  // namespace pushkit
