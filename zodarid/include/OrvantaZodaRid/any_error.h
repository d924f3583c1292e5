// An error of any type, as the kit's errors carry the errors they wrap.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace zodarid {

// An error type: a value with a text form (`description()`, as the platform prints an error).
template <typename E>
concept ErrorType = requires(const E& error) {
  { error.description() } -> std::convertible_to<std::string>;
};

// Holds one error of any ErrorType (a platform::Error, a kit error, a host app's own error) and
// tells its type. Immutable; copies share the error; safe to share between threads.
class AnyError {
 public:
  template <ErrorType E>
  requires(!std::same_as<std::decay_t<E>, AnyError>) AnyError(E error)
      : model_(std::make_shared<const Holder<std::decay_t<E>>>(std::move(error))) {}

  // The error's text form.
  std::string description() const { return model_->description(); }
  // The held error when it is an E, else nullptr.
  template <typename E>
  const E* as() const {
    return model_->type() == typeid(E) ? static_cast<const E*>(model_->get()) : nullptr;
  }
  template <typename E>
  bool is() const {
    return as<E>() != nullptr;
  }

  // The error as an opaque value for user-info dictionaries: a platform::Error as the platform's
  // error value (platform::errorFromValue reads it back), any other error as an object that
  // fromValue() reads back. Its printed form is the error's text form.
  platform::Value value() const;
  // The error inside a value made by value() or platform::errorValue(), or nothing.
  static std::optional<AnyError> fromValue(const platform::Value& value);

 private:
  struct Model {
    virtual ~Model() = default;
    virtual std::string description() const = 0;
    virtual const std::type_info& type() const = 0;
    virtual const void* get() const = 0;
  };
  template <typename E>
  struct Holder final : Model {
    explicit Holder(E e) : error(std::move(e)) {}
    std::string description() const override { return error.description(); }
    const std::type_info& type() const override { return typeid(E); }
    const void* get() const override { return &error; }
    E error;
  };
  explicit AnyError(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

  std::shared_ptr<const Model> model_;
};

}  // namespace zodarid
