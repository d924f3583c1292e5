// The metrics of one transaction of a URL session task, from libcurl's timings.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "platform/urlsession/task_metrics.h"

namespace platform {

// What libcurl does not time itself, in seconds after the transaction started.
struct TransactionTimes {
  double start = 0;                           // wall clock, seconds since 1970
  std::optional<double> bodySentAt;           // the last request body byte was handed over
  std::optional<double> firstResponseByteAt;  // the first byte of the response came
};

// The transaction `easy` just completed, through a proxy or not.
std::shared_ptr<URLSessionTaskTransactionMetrics> transactionMetrics(CURL* easy,
                                                                     const TransactionTimes& times,
                                                                     bool throughProxy);

}  // namespace platform
