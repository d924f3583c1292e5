/*
 * Checks the timing helpers in task_metrics against transaction records whose dates sit on a 125
 * ms grid, so every expected duration is an exact whole number of milliseconds. One table runs
 * four connection shapes through every per-transaction formula. Another test pins the rounding of
 * seconds to milliseconds. A third checks that the task-level helpers read the last transaction in
 * the list, and give zero, false or "unknown" when the list is empty.
 */
#include "OrvantaZodaRid/task_metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using platform::Date;
using platform::URLSessionTaskMetrics;
using platform::URLSessionTaskTransactionMetrics;
using Transaction = URLSessionTaskTransactionMetrics;

// Dates in steps of 125 ms after a real-world start: exact in a double, so the expected whole
// milliseconds are exact too.
constexpr double kStart = 1'700'000'000.0;
// Each step adds 0.125 s, so the gap between two grid dates is exact: at(13) - at(1) is 12 steps,
// or 1500 ms.
Date at(int steps) { return Date{kStart + steps * 0.125}; }

// A fresh secure connection with every phase present.
Transaction fullTransaction() {
  Transaction t;
  t.fetchStartDate = at(0);
  t.domainLookupStartDate = at(1);
  t.domainLookupEndDate = at(2);
  t.connectStartDate = at(2);
  t.secureConnectionStartDate = at(3);
  t.secureConnectionEndDate = at(5);
  t.connectEndDate = at(5);
  t.requestStartDate = at(6);
  t.requestEndDate = at(7);
  t.responseStartDate = at(10);
  t.responseEndDate = at(13);
  return t;
}

TEST(TaskMetrics, TransactionFormulas) {
  const Transaction full = fullTransaction();
  Transaction reused;  // a reused connection: no lookup or connect dates
  reused.fetchStartDate = at(0);
  reused.requestStartDate = at(1);
  reused.requestEndDate = at(2);
  reused.responseStartDate = at(4);
  reused.responseEndDate = at(6);
  Transaction plain = fullTransaction();  // no TLS: TCP ends at the connect end
  // Dropping the TLS dates and moving the connect end to at(4) makes TCP run from at(2) to at(4),
  // which is 250 ms. The connection phase has the same length.
  plain.secureConnectionStartDate.reset();
  plain.secureConnectionEndDate.reset();
  plain.connectEndDate = at(4);
  Transaction unfinished = fullTransaction();
  unfinished.responseEndDate.reset();

  struct Case {
    const char* name;
    const Transaction& t;
    std::int64_t scheduling, dns, tcp, tls, connection, request, ttfb, response, total;
  };
  // In the secure row, TTFB runs from the request end at(7) to the response start at(10), which is
  // 375 ms. The network total of 1500 ms runs from the lookup start at(1) to the response end
  // at(13). In the reused row, both scheduling and the total start from the request start at(1).
  const Case cases[] = {
      // TCP ends where TLS starts, and TLS covers the handshake.
      {"secure", full, 125, 125, 125, 250, 375, 125, 375, 375, 1500},
      // Scheduling and the network total measure from the request start.
      {"reused", reused, 125, 0, 0, 0, 0, 125, 250, 250, 625},
      {"plain TCP", plain, 125, 125, 250, 0, 250, 125, 375, 375, 1500},
      {"no response end", unfinished, 125, 125, 125, 250, 375, 125, 375, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zodarid::systemSchedulingLatencyMs(c.t), c.scheduling);
    EXPECT_EQ(zodarid::dnsDurationMs(c.t), c.dns);
    EXPECT_EQ(zodarid::tcpDurationMs(c.t), c.tcp);
    EXPECT_EQ(zodarid::tlsDurationMs(c.t), c.tls);
    EXPECT_EQ(zodarid::connectionDurationMs(c.t), c.connection);
    EXPECT_EQ(zodarid::requestDurationMs(c.t), c.request);
    EXPECT_EQ(zodarid::ttfbDurationMs(c.t), c.ttfb);
    EXPECT_EQ(zodarid::responseDurationMs(c.t), c.response);
    EXPECT_EQ(zodarid::networkTotalDurationMs(c.t), c.total);
  }
}

TEST(TaskMetrics, WholeMillisecondsTruncateTowardZero) {
  struct Case {
    double seconds;
    std::int64_t ms;
  };
  // Truncation toward zero makes -0.0015 s come out as -1 ms, where flooring would give -2. The
  // task total follows the same rule when it reads taskInterval.duration.
  for (const Case& c : {Case{0.9999, 999}, Case{0.0004, 0}, Case{-0.0015, -1}, Case{2.0, 2000}}) {
    SCOPED_TRACE(c.seconds);
    Transaction t;
    t.requestStartDate = Date{0};
    t.requestEndDate = Date{c.seconds};
    EXPECT_EQ(zodarid::requestDurationMs(t), c.ms);
    URLSessionTaskMetrics task;
    task.taskInterval.duration = c.seconds;
    EXPECT_EQ(zodarid::totalDurationMs(task), c.ms);
  }
}

TEST(TaskMetrics, TaskLevelReadsTheLastTransaction) {
  URLSessionTaskMetrics none;
  // The interval is a start date plus a duration in seconds, and the task total comes only from
  // that 0.25 s duration.
  none.taskInterval = {at(0), 0.25};
  EXPECT_EQ(zodarid::totalDurationMs(none), 250);
  EXPECT_EQ(zodarid::redirectDurationMs(none), 0);
  EXPECT_EQ(zodarid::dnsDurationMs(none), 0);
  EXPECT_EQ(zodarid::networkTotalDurationMs(none), 0);
  EXPECT_FALSE(zodarid::isReusedConnection(none));
  EXPECT_FALSE(zodarid::isProxyConnection(none));
  EXPECT_EQ(zodarid::networkProtocolName(none), "unknown");

  URLSessionTaskMetrics one = none;
  auto first = std::make_shared<Transaction>(fullTransaction());
  // Moving the first fetch to at(1) leaves a 125 ms gap after the task start. The redirect time
  // still stays 0 while there is only one transaction.
  first->fetchStartDate = at(1);
  one.transactionMetrics.push_back(first);
  EXPECT_EQ(zodarid::redirectDurationMs(one), 0);
  EXPECT_EQ(zodarid::dnsDurationMs(one), 125);
  // fullTransaction never sets a protocol name, so the name is still "unknown" with a transaction
  // present.
  EXPECT_EQ(zodarid::networkProtocolName(one), "unknown");

  URLSessionTaskMetrics two = one;
  auto second = std::make_shared<Transaction>();
  second->fetchStartDate = at(16);
  second->requestStartDate = at(17);
  second->responseEndDate = at(20);
  second->networkProtocolName = "http/1.1";
  second->isReusedConnection = true;
  second->isProxyConnection = true;
  two.transactionMetrics.push_back(second);
  // The 2000 ms is 16 steps, from the task start at(0) to the last fetch start at(16). Measuring
  // from the first transaction's fetch at(1) would give 1875 instead.
  EXPECT_EQ(zodarid::redirectDurationMs(two), 2000);
  // The last transaction has no lookup dates, so DNS reads 0 even though the first transaction had
  // 125 ms.
  EXPECT_EQ(zodarid::dnsDurationMs(two), 0);
  EXPECT_EQ(zodarid::systemSchedulingLatencyMs(two), 125);
  // Both values come from the last transaction: scheduling is at(16) to at(17), and the total is
  // at(17) to at(20).
  EXPECT_EQ(zodarid::networkTotalDurationMs(two), 375);
  EXPECT_TRUE(zodarid::isReusedConnection(two));
  EXPECT_TRUE(zodarid::isProxyConnection(two));
  EXPECT_EQ(zodarid::networkProtocolName(two), "http/1.1");
}

}  // namespace
