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
// 1, with a line on stderr, when the backend refused the device's registration or could not be
// reached, or refused a later request.
int runWalkthrough(const WalkthroughOptions& options);

}  // namespace hostapp
