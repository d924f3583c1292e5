// loopback-push-backend: the loopback push backend as a program, for the demo and manual runs.
//
//   loopback-push-backend [--port N] [--production-id ID] [--key-id KEY] [--code N]
//
// The signing secret comes from $ORVANTA_PUSH_SECRET (never from the command line, where other
// users could read it). Prints the base URL, then one JSON line per request (the body and
// whether its signature held; header values other than the time stamp and the production id
// are left out). Stops on SIGINT or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/foundation/json.h"
#include "push_backend.h"

namespace {

int usage(const std::string& problem) {
  std::cerr << "loopback-push-backend: " << problem
            << " (usage: loopback-push-backend [--port N] [--production-id ID] [--key-id KEY] "
               "[--code N]; secret in $ORVANTA_PUSH_SECRET)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) try {
  pushtools::PushBackend::Credentials credentials;
  int port = 0;
  long long code = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << "usage: loopback-push-backend [--port N] [--production-id ID] [--key-id KEY] "
                   "[--code N]\n\n"
                   "Serves the push backend's endpoints on 127.0.0.1, checks each request's signature\n"
                   "against the secret in $ORVANTA_PUSH_SECRET, prints its base URL, then one line per\n"
                   "request received, until SIGINT or SIGTERM.\n\n"
                   "  --port N            port to listen on (default: any free port)\n"
                   "  --production-id ID  expected \"production-id\" header\n"
                   "  --key-id KEY        expected \"velmar-api-key\" header\n"
                   "  --code N            \"code\" answered to registrations (default 0)\n";
      return 0;
    }
    if (i + 1 >= argc) return usage("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--port") {
      port = std::stoi(value);
    } else if (arg == "--production-id") {
      credentials.productionId = value;
    } else if (arg == "--key-id") {
      credentials.keyId = value;
    } else if (arg == "--code") {
      code = std::stoll(value);
    } else {
      return usage("unknown option " + arg);
    }
  }
  const char* secret = std::getenv("ORVANTA_PUSH_SECRET");
  if (!secret || !*secret) return usage("$ORVANTA_PUSH_SECRET is not set");
  credentials.secret = secret;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

  pushtools::PushBackend backend(credentials);
  backend.setReply("velmar/v1/token_register", {pushtools::PushBackend::ReplyKind::code, code});
  if (!backend.start(port)) return usage("cannot listen on port " + std::to_string(port));
  std::cout << backend.baseURL() << std::endl;

  // Report requests as they arrive until a signal comes.
  std::size_t reported = 0;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    done = true;
  });
  while (!done) {
    backend.waitForRequests(reported + 1, std::chrono::milliseconds(200));
    auto all = backend.received();
    for (; reported < all.size(); ++reported) {
      const auto& r = all[reported];
      platform::Dictionary line{{"path", r.path},
                                {"production-id", r.header("production-id")},
                                {"velmar-req-ts", r.header("velmar-req-ts")},
                                {"signatureValid", r.signatureValid},
                                {"accepted", r.accepted},
                                {"body", r.body}};
      std::cout << *platform::JSONSerialization::data(platform::Value(std::move(line)))
                << std::endl;
    }
  }
  waiter.join();
  backend.stop();
  return 0;
} catch (const std::exception& error) {
  return usage(error.what());
}
