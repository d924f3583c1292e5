/*
 * Turns a task's platform timing metrics into whole-millisecond durations and connection facts.
 * Each per-transaction formula subtracts two optional dates through between, which yields 0
 * whenever either date is absent. The task-level overloads apply the same formula to the last
 * transaction only, and give 0, false or "unknown" when there is no transaction. The total and
 * redirect durations read the task interval instead.
 */
#include "OrvantaZodaRid/task_metrics.h"

#include <optional>

namespace zodarid {

namespace {

using Transaction = platform::URLSessionTaskTransactionMetrics;
using OptionalDate = std::optional<platform::Date>;

std::int64_t wholeMilliseconds(double seconds) {
  // For example, 0.0127 s becomes 12.7 and then 12 ms, and -0.0019 s becomes -1 ms, so a reversed
  // pair of dates gives a negative result rather than 0.
  return static_cast<std::int64_t>(seconds * 1000.0);  // truncates toward zero
}

// `later` minus `earlier`; 0 when either is absent.
std::int64_t between(const OptionalDate& earlier, const OptionalDate& later) {
  if (!earlier || !later) return 0;
  return wholeMilliseconds(later->secondsSince1970 - earlier->secondsSince1970);
}

// The request start S: domain-lookup start, else connect start, else request start.
const OptionalDate& requestStart(const Transaction& t) {
  if (t.domainLookupStartDate) return t.domainLookupStartDate;
  if (t.connectStartDate) return t.connectStartDate;
  return t.requestStartDate;
}

const Transaction* last(const platform::URLSessionTaskMetrics& metrics) {
  // Null on an empty list lets every caller map "no transaction" to its own default.
  return metrics.transactionMetrics.empty() ? nullptr : metrics.transactionMetrics.back().get();
}

template <typename Formula>
std::int64_t ofLast(const platform::URLSessionTaskMetrics& metrics, Formula formula) {
  const Transaction* transaction = last(metrics);
  return transaction ? formula(*transaction) : 0;
}

}  // namespace

std::int64_t systemSchedulingLatencyMs(const Transaction& t) {
  // Time from fetch start to S, with S as chosen by requestStart.
  return between(t.fetchStartDate, requestStart(t));
}
std::int64_t dnsDurationMs(const Transaction& t) {
  return between(t.domainLookupStartDate, t.domainLookupEndDate);
}
std::int64_t tcpDurationMs(const Transaction& t) {
  // Both connect dates are required. The span then ends at secure-connection start when there is
  // one, so the TLS handshake is left to tlsDurationMs. With connect 1.000, secure start 1.030 and
  // connect end 1.080, this gives 30 ms.
  if (!t.connectStartDate || !t.connectEndDate) return 0;
  return between(t.connectStartDate,
                 t.secureConnectionStartDate ? t.secureConnectionStartDate : t.connectEndDate);
}
std::int64_t tlsDurationMs(const Transaction& t) {
  return between(t.secureConnectionStartDate, t.secureConnectionEndDate);
}
std::int64_t connectionDurationMs(const Transaction& t) {
  return between(t.connectStartDate, t.connectEndDate);
}
std::int64_t requestDurationMs(const Transaction& t) {
  return between(t.requestStartDate, t.requestEndDate);
}
std::int64_t ttfbDurationMs(const Transaction& t) {
  // From the last request byte sent to the first response byte.
  return between(t.requestEndDate, t.responseStartDate);
}
std::int64_t responseDurationMs(const Transaction& t) {
  return between(t.responseStartDate, t.responseEndDate);
}
std::int64_t networkTotalDurationMs(const Transaction& t) {
  // With S 5.000 and response end 5.420, this gives 420 ms.
  return between(requestStart(t), t.responseEndDate);
}

std::int64_t totalDurationMs(const platform::URLSessionTaskMetrics& m) {
  return wholeMilliseconds(m.taskInterval.duration);
}

std::int64_t redirectDurationMs(const platform::URLSessionTaskMetrics& m) {
  if (m.transactionMetrics.empty()) return 0;
  // One transaction (the first is the last): no redirect.
  if (m.transactionMetrics.back() == m.transactionMetrics.front()) return 0;
  // From task start to the last transaction's fetch start: task start 10.000 and last fetch 10.250
  // give 250 ms.
  return between(OptionalDate(m.taskInterval.start), m.transactionMetrics.back()->fetchStartDate);
}

// Task level: the same formulas on the last transaction.
std::int64_t systemSchedulingLatencyMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return systemSchedulingLatencyMs(t); });
}
std::int64_t dnsDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return dnsDurationMs(t); });
}
std::int64_t tcpDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return tcpDurationMs(t); });
}
std::int64_t tlsDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return tlsDurationMs(t); });
}
std::int64_t connectionDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return connectionDurationMs(t); });
}
std::int64_t requestDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return requestDurationMs(t); });
}
std::int64_t ttfbDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return ttfbDurationMs(t); });
}
std::int64_t responseDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return responseDurationMs(t); });
}
std::int64_t networkTotalDurationMs(const platform::URLSessionTaskMetrics& m) {
  return ofLast(m, [](const Transaction& t) { return networkTotalDurationMs(t); });
}

bool isReusedConnection(const platform::URLSessionTaskMetrics& m) {
  const Transaction* t = last(m);
  return t && t->isReusedConnection;
}

bool isProxyConnection(const platform::URLSessionTaskMetrics& m) {
  const Transaction* t = last(m);
  return t && t->isProxyConnection;
}

std::string networkProtocolName(const platform::URLSessionTaskMetrics& m) {
  const Transaction* t = last(m);
  // "unknown" covers both a missing transaction and a transaction with no protocol name.
  return t && t->networkProtocolName ? *t->networkProtocolName : "unknown";
}

}  // namespace zodarid
