// loopback-push-backend: the loopback push backend as a program, for the demo and manual runs.
//
//   loopback-push-backend [--port N] [--production-id ID] [--key-id KEY] [--code N]
//
// Its defaults are what host-app-push sends by default: the identifiers of shared_secret.h and
// the signing secret from $ORVANTA_PUSH_SECRET or, unset, the one both keep under the simulator
// home (never from the command line, where other users could read it, and never printed).
// Prints the base URL, then one JSON line per request (the body and whether its signature held;
// header values other than the time stamp and the production id are left out). Stops on SIGINT
// or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "platform/cli/command_line.h"
#include "platform/foundation/json.h"
#include "push_backend.h"
#include "shared_secret.h"

namespace cli = platform::cli;

int main(int argc, char** argv) try {
  pushtools::PushBackend::Credentials credentials{pushtools::kDefaultProductionId,
                                                  pushtools::kDefaultKeyId, ""};
  int port = 0;
  long long code = 0;
  CLI::App app{
      "Serves the push backend's endpoints on 127.0.0.1, checks each request's signature and "
      "identifiers, prints its base URL, then one JSON line per request received, until SIGINT "
      "or SIGTERM. Its defaults are what host-app-push sends by default.",
      "loopback-push-backend"};
  cli::configure(app,
                 "The signing secret: $ORVANTA_PUSH_SECRET, else the one kept in "
                 "$PLATFORM_HOME/PushBackend/secret\n(made on first use and read by host-app-push "
                 "too); it is never printed.\n"
                 "Exit status: 0 stopped by a signal, 1 failed, 2 bad usage.");
  app.add_option("--port", port, "port to listen on, 0 to 65535 (default 0: any free port)")
      ->check(cli::PortNumber(/*allowAny=*/true));
  app.add_option("--production-id", credentials.productionId,
                 "expected \"production-id\" header (default demo-production)")
      ->check(cli::NotEmpty());
  app.add_option("--key-id", credentials.keyId,
                 "expected \"velmar-api-key\" header (default demo-key)")
      ->check(cli::NotEmpty());
  app.add_option("--code", code, "\"code\" answered to registrations (default 0: success)")
      ->check(cli::WholeNumber());
  if (auto status = cli::parse(app, argc, argv)) return *status;
  std::string source, problem;
  auto secret = pushtools::sharedSecret(source, &problem);
  if (!secret) {
    std::cerr << "loopback-push-backend: no signing secret: " << problem << std::endl;
    return 1;
  }
  credentials.secret = *secret;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

  pushtools::PushBackend backend(credentials);
  backend.setReply("velmar/v1/token_register", {pushtools::PushBackend::ReplyKind::code, code});
  if (!backend.start(port)) {
    std::cerr << "loopback-push-backend: cannot listen on port " << port << " of 127.0.0.1"
              << std::endl;
    return 1;
  }
  std::cout << backend.baseURL() << std::endl;
  std::cerr << "loopback-push-backend: production id " << credentials.productionId << ", key id "
            << credentials.keyId << ", secret from " << source << std::endl;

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
  std::cerr << "loopback-push-backend: " << error.what() << std::endl;
  return 1;
}
