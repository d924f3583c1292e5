// The lazily built text of a log message.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>

namespace zodarid {

// A reference to a callable without arguments that returns the message text. Loggers call it at
// most once, and only when the message is really written, so a dropped message costs no text
// building. It refers to the callable given to a log call and is valid only during that call: a
// bridge that wants the text later calls it before it returns. Cheap to copy; use it on the
// thread of the log call.
class MessageProducer {
 public:
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, MessageProducer>) &&
      std::invocable<F&>&& std::
          convertible_to<std::invoke_result_t<F&>, std::string> MessageProducer(
              F&& produce) noexcept  // NOLINT: converts like a function reference
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(produce)))),
  call_(&invoke<std::remove_reference_t<F>>) {}

  // Builds the message text.
  std::string operator()() const { return call_(object_); }

 private:
  template <typename F>
  static std::string invoke(void* object) {
    return std::string((*static_cast<F*>(object))());
  }

  void* object_;
  std::string (*call_)(void*);
};

}  // namespace zodarid
