// A host app's use of the base kit: sends one GET through the shared session, first with a
// completion on the main queue, then as an awaitable operation, and prints what came back; logs
// through the kit's loggers and prints the app, device and screen facts; runs a serial task queue
// of mixed tasks; watches the network status.
//
//   host-app-base-kit [--watch-network SECONDS] [URL]
#include <OrvantaZodaRid/async_task_serial_queue.h>
#include <OrvantaZodaRid/network_monitor.h>
#include <OrvantaZodaRid/session.h>
#include <OrvantaZodaRid/session_async.h>
#include <OrvantaZodaRid/task_metrics.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "base_kit_logging.h"
#include "platform/cli/command_line.h"
#include "platform/dispatch/concurrency.h"

namespace {

namespace cli = platform::cli;

// Error records print only the error. Otherwise it prints the response's status and the data size,
// and a timing line only when metrics are present.
void printRecord(const zodarid::TaskResponse& record) {
  if (record.error()) {
    std::printf("failed: %s (code %lld)\n", record.error()->errorDescription().c_str(),
                static_cast<long long>(record.error()->errorCode()));
    return;
  }
  std::printf("status %d, %zu bytes\n", record.response()->statusCode(), record.data()->size());
  if (const auto& metrics = record.metrics()) {
    std::printf("total %lld ms, network %lld ms, ttfb %lld ms, %s, reused %s\n",
                static_cast<long long>(zodarid::totalDurationMs(*metrics)),
                static_cast<long long>(zodarid::networkTotalDurationMs(*metrics)),
                static_cast<long long>(zodarid::ttfbDurationMs(*metrics)),
                zodarid::networkProtocolName(*metrics).c_str(),
                zodarid::isReusedConnection(*metrics) ? "yes" : "no");
  }
}

// Runs on the global executor. done is set through the main queue, so the flag is written on the
// main thread, where runMainUntil reads it.
asio::awaitable<void> sendAgain(zodarid::RequestProvider request, bool* done) {
  auto body = co_await zodarid::send(zodarid::Session::shared(), std::move(request));
  if (body) {
    std::printf("awaitable: %zu bytes\n", body.value().size());
  } else {
    std::printf("awaitable failed: %s\n", body.error().errorDescription().c_str());
  }
  platform::DispatchQueue::main().async([done] { *done = true; });
}

// Which thread the caller is on, in words.
const char* threadName() {
  // Checked first, so the main thread is never called a pool thread.
  if (platform::isMainThread()) return "main thread";
  if (platform::globalExecutor().running_in_this_thread()) return "shared pool";
  return "helper thread";
}

// A task object that finishes a little later on a thread of its own.
class SlowObjectTask final : public zodarid::TaskQueueable {
 public:
  // Returns at once; the serial queue waits for completion, called from a detached thread after 20
  // ms, so task 3 cannot start before then.
  void execute(std::function<void()> completion) override {
    std::printf("  2. object task starts on the %s; finishes on a helper thread\n", threadName());
    std::thread([completion = std::move(completion)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      completion();
    }).detach();
  }
};

// Runs a callable, an object, an awaitable and another callable through one serial queue, and a
// fifth task that is withdrawn before its turn. Returns whether all ran in order.
bool runTaskQueue() {
  using Completion = zodarid::AsyncTaskSerialQueue::Completion;
  std::printf("serial task queue:\n");
  // Tasks run one at a time; each starts only after the previous one has signalled completion.
  auto queue = zodarid::AsyncTaskSerialQueue::make();
  // Atomic because tasks run on different threads. Each task checks that its predecessor's value
  // is there, else writes -1: if task 4 ran before task 3, it would see 1 and write -1. Task 2
  // does not touch step.
  std::atomic<int> step{0};
  queue->enqueue([&](Completion completion) {
    std::printf("  1. callable task starts on the %s; finishes at once\n", threadName());
    step = 1;
    completion();
  });
  queue->addTask(std::make_shared<SlowObjectTask>());
  // An Operation needs no completion argument; it counts as finished when the coroutine returns,
  // after the 10 ms timer.
  queue->enqueue(zodarid::AsyncTaskSerialQueue::Operation([&]() -> asio::awaitable<void> {
    std::printf("  3. awaitable task runs on the %s\n", threadName());
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::use_awaitable);
    step = step == 1 ? 3 : -1;
  }));
  queue->enqueue([&](Completion completion) {
    std::printf("  4. callable task starts on the %s, after the awaitable returned\n",
                threadName());
    step = step == 3 ? 4 : -1;
    completion();
  });
  // enqueue returns a pair whose second member is the task's identifier, used to cancel it before
  // its turn; had it run, step would become -1.
  const std::string withdrawn =
      queue
          ->enqueue([&](Completion completion) {
            std::printf("  5. this task was withdrawn and must not run\n");
            step = -1;
            completion();
          })
          .second;
  std::printf("  withdrew task %s before its turn: %s\n", withdrawn.c_str(),
              queue->cancel(withdrawn) ? "yes" : "no");
  // Pumps the main run loop for at most 10 s, stopping early on success or on any out-of-order
  // write of -1.
  platform::RunLoop::runMainUntil([&] { return step == 4 || step < 0; }, std::chrono::seconds(10));
  std::printf("  %s\n", step == 4 ? "all ran in order, one at a time" : "out of order");
  return step == 4;
}

// Starts the shared network monitor, prints the status and each change for `seconds`, then stops.
void watchNetwork(double seconds) {
  auto& monitor = zodarid::NetworkMonitor::shared();
  // The subscription is kept until the function returns, so changes print only while the monitor
  // runs.
  auto subscription =
      monitor.statusPublisher().sink([](const zodarid::NetworkStatusChange& change) {
        std::printf("  network: %s -> %s\n", std::string(rawValue(change.oldStatus())).c_str(),
                    std::string(rawValue(change.newStatus())).c_str());
        std::fflush(stdout);
      });
  std::printf("watching the network for %g s (status %s):\n", seconds,
              std::string(rawValue(monitor.status())).c_str());
  std::fflush(stdout);
  monitor.start();
  // The predicate is never true, so the loop runs for the full time, e.g. 1.5 s becomes 1500 ms.
  platform::RunLoop::runMainUntil([] { return false; },
                                  std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  monitor.stop();
  std::printf("  network status at the end: %s\n", std::string(rawValue(monitor.status())).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string urlText;
  // -1 means not given; the validator allows only 0 to 86400, so any given value passes the >= 0
  // test at the end.
  double watchSeconds = -1;
  CLI::App app{
      "Plays a host app that links the base kit. With URL, sends one GET to it through the shared "
      "session, first with a completion on the main queue, then as an awaitable operation, and "
      "prints the status, size and timing metrics. Then logs through the kit's loggers (the lines "
      "go to the system log), prints the app, device and screen facts, and runs a serial task "
      "queue of a callable, an object and an awaitable task and prints their order and threads.",
      "host-app-base-kit"};
  cli::configure(app, "Exit status: 0 when everything asked for succeeded, 1 failed, 2 bad usage.");
  app.add_option("URL", urlText, "an http or https URL to send a GET to")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const auto url = platform::URL::string(text);
            if (url && (url->scheme() == "http" || url->scheme() == "https")) return {};
            return "'" + text + "' is not an http or https URL";
          },
          "", "URL"));
  app.add_option("--watch-network", watchSeconds,
                 "then start the network monitor and print the network status and each change "
                 "for SECONDS, 0 to 86400")
      ->type_name("SECONDS")
      ->check(cli::NumberIn(0, 86400, "seconds", /*lowIncluded=*/true));
  if (auto status = cli::parse(app, argc, argv)) return *status;

  bool failed = false;
  if (!urlText.empty()) {
    const auto url = platform::URL::string(urlText);
    const auto request = zodarid::RequestProvider::get(*url, "");

    bool done = false;
    // Stays true unless the handler runs; on a reply it becomes whether the record carries an
    // error.
    failed = true;
    zodarid::Session::shared().send(request, platform::DispatchQueue::main(), nullptr,
                                    [&](zodarid::TaskResponse record) {
                                      printRecord(record);
                                      failed = record.error().has_value();
                                      done = true;
                                    });
    // Pumps the main queue, where the completion was asked to run, for up to 70 s.
    platform::RunLoop::runMainUntil([&] { return done; }, std::chrono::seconds(70));
    if (!done) {
      std::fprintf(stderr, "host-app-base-kit: no answer\n");
      return 1;
    }

    done = false;
    // The same request again, this time as a coroutine on the global executor; done was reset
    // first.
    asio::co_spawn(platform::globalExecutor(), sendAgain(request, &done), asio::detached);
    platform::RunLoop::runMainUntil([&] { return done; }, std::chrono::seconds(70));
    // Only a missing answer counts as failure here; an error from the awaitable is printed but
    // leaves failed as it was.
    failed = failed || !done;
  }

  basekitdemo::runLoggingDemo();
  basekitdemo::printFacts();
  // runTaskQueue is the left operand, so it runs even when the GET already failed.
  failed = !runTaskQueue() || failed;
  // The network watch only prints; it never changes the exit status.
  if (watchSeconds >= 0) watchNetwork(watchSeconds);
  return failed ? 1 : 0;
}
