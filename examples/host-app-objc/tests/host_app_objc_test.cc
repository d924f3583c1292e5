// The Objective-C host app against a loopback push backend, its command line, and the extension
// whose principal class is written in Objective-C, run as programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/json.h"
#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"
#include "push_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::runProgram;

class HostAppObjCTest : public ::testing::Test {
 protected:
  void writeBundle(const std::string& info) {
    fs::create_directories(home_.path() / "bundle");
    std::ofstream(home_.path() / "bundle" / "Info.json") << info;
  }
  std::string bundle() const { return "PLATFORM_BUNDLE=" + (home_.path() / "bundle").string(); }

  platform::testing::TempHome home_;
};

// What every run of the walkthrough prints, whatever backend it talks to.
void expectWalkthrough(const std::string& out) {
  for (const char* expected : {
           "push kit 1.9.3.0, log on",
           "productionId: demo-production",
           "[Token] ReportToken success!",
           "  event  vmr_request_permission [\"type\": \"normal\", \"position\": "
           "\"objc-onboarding\", \"sdk_version\": \"1.9.3.0\"]",
           "  event  vmr_btn_click [\"state\": ",
           "model objc-welcome: alarm 4102444800000 ms, level 2, 1 variant(s)",
           "variant a: \"Welcome back\" / \"Your puzzle is waiting\"",
           "creatLocalPush",
           "didBecomeActive",
           "  event  vmr_app_start [",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  // After the delegate object is released, the last request's events reach only the log.
  const auto released = out.find("== the delegate goes away");
  ASSERT_NE(released, std::string::npos);
  EXPECT_EQ(out.find("  event  ", released), std::string::npos) << out.substr(released);
  EXPECT_NE(out.find("[Event] Name: vmr_btn_click", released), std::string::npos);
}

TEST_F(HostAppObjCTest, DrivesTheFacadeThroughSelectorsAgainstTheBackendNamed) {
  pushtools::PushBackend backend({"demo-production", "demo-key", "objc-secret"});
  ASSERT_TRUE(backend.start());
  auto result = runProgram(HOST_APP_OBJC, {"--backend", backend.baseURL()}, "",
                           {"ORVANTA_PUSH_SECRET=objc-secret"}, 60);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectWalkthrough(result.out);
  bool registered = false, lastActivity = false;
  for (const auto& request : backend.received()) {
    if (request.path == "velmar/v1/token_register" && request.signatureValid) registered = true;
    if (request.path == pushtools::PushBackend::kTrackingPath) lastActivity = true;
  }
  EXPECT_TRUE(registered);
  EXPECT_TRUE(lastActivity);  // the activation's record
}

// Run bare, it needs nothing from its environment: it talks to a backend of its own on loopback.
TEST_F(HostAppObjCTest, RunBareItTalksToABackendOfItsOwnOnLoopback) {
  auto result = runProgram(HOST_APP_OBJC, {"--home", home_.path().string()}, "",
                           {"ORVANTA_PUSH_SECRET="}, 60);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("push backend:   http://127.0.0.1:"), std::string::npos) << result.out;
  expectWalkthrough(result.out);
}

TEST_F(HostAppObjCTest, AnUnreachableBackendEndsWithStatusOne) {
  auto result = runProgram(HOST_APP_OBJC, {"--backend", "http://127.0.0.1:9/"}, "",
                           {"ORVANTA_PUSH_SECRET=objc-secret"}, 90);
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("host-app-objc: the push backend refused the device's registration "
                            "or could not be reached"),
            std::string::npos)
      << result.err;
}

// The command line every program of the project has: --help with the exit statuses, --version
// from the project's version, and usage errors naming the option and the value, with status 2.
TEST_F(HostAppObjCTest, CommandLineFollowsTheProjectsConvention) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // expected in stdout
    std::string err;  // expected in stderr
  };
  const Case cases[] = {
      {{"--version"}, 0, "host-app-objc 1.0 (push kit 1.9.3.0)\n", ""},
      {{"--help"}, 0, "Exit status: 0 done, 1 failed", ""},
      {{"--frobnicate"},
       2,
       "",
       "host-app-objc: The following argument was not expected: --frobnicate (see --help)"},
      {{"extra"}, 2, "", "host-app-objc: The following argument was not expected: extra"},
      {{"--backend"}, 2, "", "host-app-objc: --backend: 1 required TEXT missing"},
      {{"--backend", "https://push.orvanta.example"},
       2,
       "",
       "host-app-objc: --backend: 'https://push.orvanta.example' is not on loopback (see --help)"},
      {{"--backend", "ftp://127.0.0.1/"},
       2,
       "",
       "host-app-objc: --backend: 'ftp://127.0.0.1/' is not an http(s) URL (see --help)"},
      {{"--production-id", ""}, 2, "", "host-app-objc: --production-id: a value is needed, not ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto result = runProgram(HOST_APP_OBJC, c.args, "", {}, 30);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.exitCode == 2) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
}

// The extension host makes the Objective-C principal by name; its handleDataWithData: override
// runs on the road and its change is what is delivered.
TEST_F(HostAppObjCTest, ObjectiveCServiceOverridesHandleData) {
  const std::string request =
      R"({"identifier":"r1","title":"Daily Sudoku","body":"b","userInfo":{"vmr_id":"p9","vmr_style":"2"}})";
  auto result = runProgram(OBJC_PUSH_SERVICE, {}, request, {}, 30);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("DemoPushService: handleDataWithData: push p9, style 2"),
            std::string::npos)
      << result.err;
  auto delivered = platform::JSONSerialization::jsonObject(result.out);
  ASSERT_TRUE(delivered && delivered->asDictionary()) << result.out;
  const auto& content = *delivered->asDictionary();
  EXPECT_EQ(*content.find("title")->asString(), "[objc] Daily Sudoku");
  EXPECT_EQ(*(*content.find("userInfo"))["vmr_content_id"]->asString(), "handled-by-objc");
}

TEST_F(HostAppObjCTest, PrincipalClassProblemsExitTwoNamingThem) {
  struct Case {
    std::string info;
    const char* says;
  };
  const Case cases[] = {
      {R"({"CFBundleIdentifier":"x"})", "names no NSExtensionPrincipalClass"},
      {R"({"NSExtensionPrincipalClass":"NoSuchService"})",
       "the principal class NoSuchService is not in the program"},
      {R"({"NSExtensionPrincipalClass":"NSString"})",
       "the principal class NSString is no notification service extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    writeBundle(c.info);
    auto result =
        runProgram(OBJC_PUSH_SERVICE, {}, R"({"identifier":"r","userInfo":{}})", {bundle()}, 30);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

}  // namespace
