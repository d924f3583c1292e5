// Timing records of URL transfers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

// The span of a task: when it started and how long it ran, in seconds.
struct DateInterval {
  Date start;
  double duration = 0;
};

// The timings of one request of a task (a redirect makes one more). Immutable once reported.
struct URLSessionTaskTransactionMetrics {
  std::optional<Date> fetchStartDate;
  std::optional<Date> domainLookupStartDate, domainLookupEndDate;
  std::optional<Date> connectStartDate, connectEndDate;
  std::optional<Date> secureConnectionStartDate, secureConnectionEndDate;
  std::optional<Date> requestStartDate, requestEndDate;
  std::optional<Date> responseStartDate, responseEndDate;
  std::optional<std::string> networkProtocolName;  // "http/1.1", "h2", ...
  bool isReusedConnection = false;
  bool isProxyConnection = false;
};

// The timings of one task: its interval and one transaction per request made, in order.
// Immutable once reported; safe to read from any thread.
struct URLSessionTaskMetrics {
  DateInterval taskInterval;
  std::vector<std::shared_ptr<const URLSessionTaskTransactionMetrics>> transactionMetrics;
  int redirectCount = 0;
};

}  // namespace platform
