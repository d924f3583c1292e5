// A host app's use of the base kit: sends one GET through the shared session, first with a
// completion on the main queue, then as an awaitable operation, and prints what came back; logs
// through the kit's loggers and prints the app, device and screen facts.
//
//   host-app-base-kit URL
#include <OrvantaZodaRid/session.h>
#include <OrvantaZodaRid/session_async.h>
#include <OrvantaZodaRid/task_metrics.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <cstdio>
#include <string>

#include "base_kit_logging.h"
#include "platform/dispatch/concurrency.h"

namespace {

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

asio::awaitable<void> sendAgain(zodarid::RequestProvider request, bool* done) {
  auto body = co_await zodarid::send(zodarid::Session::shared(), std::move(request));
  if (body) {
    std::printf("awaitable: %zu bytes\n", body.value().size());
  } else {
    std::printf("awaitable failed: %s\n", body.error().errorDescription().c_str());
  }
  platform::DispatchQueue::main().async([done] { *done = true; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: host-app-base-kit URL\n\n"
        "Plays a host app that links the base kit: sends one GET to URL through the shared\n"
        "session, first with a completion on the main queue, then as an awaitable operation,\n"
        "and prints the status, size and timing metrics. Then logs through the kit's loggers\n"
        "(the lines go to the system log) and prints the app, device and screen facts.\n"
        "Exit status 0 when both requests succeed.\n");
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: host-app-base-kit URL\n");
    return 2;
  }
  const auto url = platform::URL::string(argv[1]);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
    std::fprintf(stderr, "host-app-base-kit: not an http or https URL: %s\n", argv[1]);
    return 2;
  }
  const auto request = zodarid::RequestProvider::get(*url, "");

  bool failed = true, done = false;
  zodarid::Session::shared().send(request, platform::DispatchQueue::main(), nullptr,
                                  [&](zodarid::TaskResponse record) {
                                    printRecord(record);
                                    failed = record.error().has_value();
                                    done = true;
                                  });
  platform::RunLoop::runMainUntil([&] { return done; }, std::chrono::seconds(70));
  if (!done) {
    std::fprintf(stderr, "host-app-base-kit: no answer\n");
    return 1;
  }

  done = false;
  asio::co_spawn(platform::globalExecutor(), sendAgain(request, &done), asio::detached);
  platform::RunLoop::runMainUntil([&] { return done; }, std::chrono::seconds(70));

  basekitdemo::runLoggingDemo();
  basekitdemo::printFacts();
  return failed || !done ? 1 : 0;
}
