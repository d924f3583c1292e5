// host-app-push's walkthrough: the app-side life of the push kit, step by step.
#pragma once

#include <string>

namespace hostapp {

struct WalkthroughOptions {
  // The push backend's base URL; empty: a loopback backend started in-process.
  std::string backendURL;
  // The credentials the backend expects (the secret comes from $ORVANTA_PUSH_SECRET with a
  // backend URL, else it is made up for the in-process backend).
  std::string productionId = "demo-production";
  std::string keyId = "demo-key";
};

// Plays the host app against the push backend, printing every analytics event and every kit
// log line as they come (each stamped with the seconds since the start). Returns the exit status.
int runWalkthrough(const WalkthroughOptions& options);

}  // namespace hostapp
