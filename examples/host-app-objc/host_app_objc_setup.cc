/*
 * Parses the host app's command line and builds the world its walkthrough runs in, then hands it
 * to the Objective-C caller as an opaque HostAppSetup. Without --backend it makes a random secret
 * and starts a PushBackend in-process. With --backend it checks that the URL is http(s) on
 * loopback and loads the shared secret. Either way it writes a main bundle whose Info.json points
 * the kit at the backend. setUp returns -1 to go on or an exit status to stop, and hostAppSetUp
 * turns that into an owned pointer or NULL. The accessor strings live until hostAppTearDown
 * deletes the setup.
 */
#include "host_app_objc_setup.h"

#include <sys/random.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaPushKit/ov_push.h"
#include "platform/cli/command_line.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/foundation/url.h"
#include "push_backend.h"
#include "shared_secret.h"

// Defined outside the anonymous namespace so it is the same type the header declares opaquely;
// productionId and keyId start at the defaults and may be replaced by the options.
struct HostAppSetup {
  std::string productionId = pushtools::kDefaultProductionId;
  std::string keyId = pushtools::kDefaultKeyId;
  std::string secret;
  std::unique_ptr<pushtools::PushBackend> backend;  // in-process, when --backend is not given
};

namespace {

namespace cli = platform::cli;

// getrandom with flags 0 may block until the kernel pool is ready; a failure (-1) or a short read
// both give "", which setUp reports as having no random source.
std::string randomHex(std::size_t bytes) {
  std::vector<std::uint8_t> random(bytes);
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return "";
  return platform::hexString(random);
}

// Whether `host` names this machine's loopback interface.
bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// The host app's main bundle: its Info.json points the kit at the backend and its tracking
// endpoint.
void useBundle(const std::filesystem::path& home, const std::string& backendURL) {
  // The temporary ofstream is destroyed, and so flushed, at the end of its statement, so Info.json
  // is complete before setMain points the bundle at this folder.
  auto folder = home / "Bundles" / "host-app-objc";
  std::filesystem::create_directories(folder);
  platform::Dictionary info{
      {"CFBundleIdentifier", "com.orvanta.sudoku.objc"},
      {"CFBundleShortVersionString", "4.12.0"},
      {"OVPushBackendURL", backendURL},
      {"OVPushTrackingURL", backendURL + pushtools::PushBackend::kTrackingPath}};
  std::ofstream(folder / "Info.json") << *platform::JSONSerialization::data(
      platform::Value(std::move(info)), platform::JSONSerialization::prettyPrinted);
  platform::Bundle::setMain(folder);
}

// Returns -1 when the caller should go on, otherwise the exit status to end with; cli::parse gives
// one for --help, --version and usage errors.
int setUp(int argc, char** argv, HostAppSetup& setup) {
  CLI::App app{
      "A host app written in Objective-C that drives the push kit through its selectors: "
      "initialisation with its own PushDelegate, the device token, the user id, notification "
      "permission with block completions, a local notification from a JSON definition, the "
      "app's activation and the debug screen, printing the events its delegate receives and "
      "the kit log. It talks to a push backend on loopback only: one started in-process, or "
      "the loopback-push-backend that --backend names.",
      "host-app-objc"};
  cli::configure(app,
                 "The secret with --backend: $ORVANTA_PUSH_SECRET, else the one "
                 "loopback-push-backend keeps in\n$PLATFORM_HOME/PushBackend/secret; it is never "
                 "printed.\n"
                 "Exit status: 0 done, 1 failed (the backend refused or could not be reached), 2 "
                 "bad usage.",
                 std::string("host-app-objc ") + cli::kVersion + " (push kit " +
                     pushkit::OVPush::sdkVersion + ")");
  std::string home, backendURL;
  app.add_option("--home", home, "simulator home (default $PLATFORM_HOME)");
  app.add_option("--backend", backendURL,
                 "a loopback push backend (its secret in $ORVANTA_PUSH_SECRET); without it one is "
                 "started in-process");
  app.add_option("--production-id", setup.productionId,
                 "production id the backend expects (default demo-production)")
      ->check(cli::NotEmpty());
  app.add_option("--key-id", setup.keyId, "API key id the backend expects (default demo-key)")
      ->check(cli::NotEmpty());
  if (auto status = cli::parse(app, argc, argv)) return *status;

  // The count test catches an explicitly empty --backend, so it is rejected here instead of
  // silently starting an in-process backend.
  if (!backendURL.empty() || app.count("--backend") > 0) {
    auto url = platform::URL::string(backendURL);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
      return cli::usageError(app, "--backend: '" + backendURL + "' is not an http(s) URL");
    }
    if (!isLoopbackHost(url->host())) {
      return cli::usageError(app, "--backend: '" + backendURL + "' is not on loopback");
    }
  }
  // Set before platformHome() and sharedSecret() run below, so both see the --home value.
  if (!home.empty()) setenv("PLATFORM_HOME", home.c_str(), 1);

  if (backendURL.empty()) {
    // The in-process backend is built with this secret, so it and the kit agree without any
    // environment variable.
    setup.secret = randomHex(16);
    if (setup.secret.empty()) {
      std::cerr << "host-app-objc: no random source for the demo secret" << std::endl;
      return 1;
    }
    setup.backend = std::make_unique<pushtools::PushBackend>(
        pushtools::PushBackend::Credentials{setup.productionId, setup.keyId, setup.secret});
    if (!setup.backend->start()) {
      std::cerr << "host-app-objc: cannot start the loopback backend" << std::endl;
      return 1;
    }
    backendURL = setup.backend->baseURL();
  } else {
    std::string source, problem;
    auto shared = pushtools::sharedSecret(source, &problem);
    if (!shared) {
      std::cerr << "host-app-objc: no signing secret for " << backendURL << ": " << problem
                << std::endl;
      return 1;
    }
    setup.secret = *shared;
  }
  if (backendURL.back() != '/') backendURL += '/';
  const auto homePath = platform::platformHome();
  std::filesystem::create_directories(homePath);
  useBundle(homePath, backendURL);
  std::cout << "simulator home: " << homePath.string() << "\npush backend:   " << backendURL
            << std::endl;
  return -1;
}

}  // namespace

extern "C" HostAppSetup* hostAppSetUp(int argc, char** argv, int* exitStatus) {
  // Held by unique_ptr so an early return or exception frees it, together with any backend already
  // started; only success releases it to the caller.
  auto setup = std::make_unique<HostAppSetup>();
  try {
    const int status = setUp(argc, argv, *setup);
    if (status >= 0) {
      *exitStatus = status;
      return nullptr;
    }
  } catch (const std::exception& error) {
    // Exceptions, such as a filesystem error from create_directories, become exit status 1 rather
    // than crossing into the C caller.
    std::cerr << "host-app-objc: " << error.what() << std::endl;
    *exitStatus = 1;
    return nullptr;
  }
  return setup.release();
}

// Each accessor returns a pointer into the setup's own string, valid until hostAppTearDown.
extern "C" const char* hostAppProductionId(const HostAppSetup* setup) {
  return setup->productionId.c_str();
}
extern "C" const char* hostAppKeyId(const HostAppSetup* setup) { return setup->keyId.c_str(); }
extern "C" const char* hostAppSecret(const HostAppSetup* setup) { return setup->secret.c_str(); }

// Deleting the setup also destroys the in-process backend held by its unique_ptr, if there is one.
extern "C" void hostAppTearDown(HostAppSetup* setup) { delete setup; }
