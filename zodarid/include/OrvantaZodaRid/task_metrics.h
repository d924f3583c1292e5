// Derived timings of URL transfers: the phases of a task in whole milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/urlsession/task_metrics.h"

namespace zodarid {

// Durations are whole milliseconds: the difference of two dates in seconds times 1000, cut off
// toward zero (a negative difference stays negative), and 0 when a date they need is absent.
// The request start S of a transaction is its domain-lookup start, else its connect start, else
// its request start. All of these only read the metrics; safe on any thread that may read them.

// Per transaction.
std::int64_t systemSchedulingLatencyMs(const platform::URLSessionTaskTransactionMetrics& metrics);
std::int64_t dnsDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
// Connect start to the secure-connection start when there is one, else to the connect end.
std::int64_t tcpDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
std::int64_t tlsDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
std::int64_t connectionDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
std::int64_t requestDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
// Request end to response start.
std::int64_t ttfbDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
std::int64_t responseDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);
// S to the response end.
std::int64_t networkTotalDurationMs(const platform::URLSessionTaskTransactionMetrics& metrics);

// Per task: the task interval's duration; the others read the last transaction (0, false or
// "unknown" without transactions).
std::int64_t totalDurationMs(const platform::URLSessionTaskMetrics& metrics);
// The last transaction's fetch start minus the task start, when there is more than one
// transaction; else 0.
std::int64_t redirectDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t systemSchedulingLatencyMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t dnsDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t tcpDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t tlsDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t connectionDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t requestDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t ttfbDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t responseDurationMs(const platform::URLSessionTaskMetrics& metrics);
std::int64_t networkTotalDurationMs(const platform::URLSessionTaskMetrics& metrics);
bool isReusedConnection(const platform::URLSessionTaskMetrics& metrics);
bool isProxyConnection(const platform::URLSessionTaskMetrics& metrics);
// The last transaction's protocol name, or "unknown".
std::string networkProtocolName(const platform::URLSessionTaskMetrics& metrics);

}  // namespace zodarid
