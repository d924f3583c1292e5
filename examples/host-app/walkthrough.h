// host-app-push's walkthrough: the app-side life of the push kit, step by step.
#pragma once

#include <string>

#include "shared_secret.h"

namespace hostapp {

struct WalkthroughOptions {
  // The push backend's base URL; empty: a loopback backend started in-process.
  std::string backendURL;
  // The credentials the backend expects: by default loopback-push-backend's (the secret is
  // pushtools::sharedSecret() with a backend URL, else made up for the in-process backend).
  std::string productionId = pushtools::kDefaultProductionId;
  std::string keyId = pushtools::kDefaultKeyId;
};

// Plays the host app against the push backend, printing every analytics event and every kit
// log line as they come (each stamped with the seconds since the start). Returns the exit status:
// 1, with a line on stderr saying what failed, when the process has too few file descriptors or
// threads for it, the device could not be registered (the backend refused it, could not be
// reached, or the kit had no token to register), or a later request failed. A device whose
// fields were registered successfully before (an earlier run's) is registered; the kit sends
// nothing new then.
int runWalkthrough(const WalkthroughOptions& options);

}  // namespace hostapp
