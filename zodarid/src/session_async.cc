/*
 * Bridges the session's callback-based sending into an asio coroutine. sendRequest starts the
 * session's own sending steps on the main queue and suspends until the completion record arrives.
 * It then turns that record into either data or a NetworkingError.
 */
#include "OrvantaZodaRid/session_async.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "session_delegate.h"

namespace zodarid {

asio::awaitable<Result<platform::Data, NetworkingError>> detail::sendRequest(
    Session& session, const Request& request) {
  TaskResponse record =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(TaskResponse)>(
          [&session, &request](auto handler) {
            // The completion runs once, on the main queue; the coroutine resumes on its executor.
            using Handler = decltype(handler);
            // The asio handler sits behind a shared_ptr so that the completion lambda, which
            // captures only this pointer, can carry it. After the handler is moved out, reset
            // leaves the optional empty.
            auto pending = std::make_shared<std::optional<Handler>>(std::move(handler));
            SessionAccess::sendTaskSteps(session, request, [pending](TaskResponse response) {
              Handler resume = std::move(**pending);
              pending->reset();
              auto executor = asio::get_associated_executor(resume);
              // Posting to the handler's associated executor, instead of calling it here, keeps
              // the resume off the completion's thread.
              asio::post(executor,
                         [resume = std::move(resume), response = std::move(response)]() mutable {
                           std::move(resume)(std::move(response));
                         });
            });
          },
          asio::use_awaitable);
  // An error in the record wins over any data. A record with neither falls through to
  // nonHTTPURLResponse.
  if (record.error()) co_return *record.error();
  if (record.data()) co_return *record.data();
  co_return NetworkingError::responseError(
      NetworkingError::ResponseErrorReason::nonHTTPURLResponse());
}

}  // namespace zodarid
