// The awaitable sending operations (C++20 coroutines on the platform's concurrency runtime).
#pragma once

#include <asio/awaitable.hpp>
#include <concepts>

#include "OrvantaZodaRid/any_error.h"
#include "OrvantaZodaRid/request.h"
#include "OrvantaZodaRid/result.h"
#include "OrvantaZodaRid/session.h"
#include "platform/foundation/json_decoder.h"

namespace zodarid {

namespace detail {
// The sending steps behind send(); `request` must stay alive until the operation ends.
asio::awaitable<Result<platform::Data, NetworkingError>> sendRequest(Session& session,
                                                                     const Request& request);
}  // namespace detail

// Sends `request` through `session`'s own sending steps and yields the body, or fails with the
// record's NetworkingError (nonHTTPURLResponse for a record with neither error nor data). The
// record arrives on the main queue, so the main thread must pump its run loop; the awaiting
// coroutine resumes on its own executor. Cancelling the awaiting coroutine does not stop the
// request. `session` must outlive the operation. The request is kept by value as its own type,
// so a derived provider's overrides (headers, adapters, query, body) all apply.
template <std::derived_from<Request> R>
asio::awaitable<Result<platform::Data, NetworkingError>> send(Session& session, R request) {
  co_return co_await detail::sendRequest(session, request);
}

// send(session, request), then the body decoded as T by `decoder`. Fails with the NetworkingError
// or, when the body does not decode, with the decoder's own platform::DecodingError unchanged.
template <typename T, std::derived_from<Request> R>
asio::awaitable<Result<T, AnyError>> send(Session& session, R request,
                                          platform::JSONDecoder decoder) {
  Result<platform::Data, NetworkingError> body = co_await detail::sendRequest(session, request);
  if (!body) co_return AnyError(std::move(body).error());
  platform::DecodingError failure;
  std::optional<T> value = decoder.decode<T>(body.value(), &failure);
  if (!value) co_return AnyError(std::move(failure));
  co_return std::move(*value);
}

}  // namespace zodarid
