// The Objective-C host app against a loopback push backend, and the extension whose principal
// class is written in Objective-C, run as programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/json.h"
#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"
#include "push_backend.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::runProgram;

// Each test gets its own temporary home with a bundle folder; environment() points the child
// program's PLATFORM_HOME and PLATFORM_BUNDLE there, so it reads whatever writeBundle last wrote.
class HostAppObjCTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(home_ / "bundle"); }

  void writeBundle(const std::string& info) {
    std::ofstream(home_ / "bundle" / "Info.json") << info;
  }
  std::vector<std::string> environment() const {
    return {"PLATFORM_HOME=" + home_.string(), "PLATFORM_BUNDLE=" + (home_ / "bundle").string()};
  }

  platform::testing::TempHome temp_;
  // Declared after temp_ because members initialise in declaration order, so temp_ exists before
  // this reference binds to its path.
  const fs::path& home_ = temp_.path();
};

TEST_F(HostAppObjCTest, DrivesTheFacadeThroughSelectorsWithItsOwnDelegate) {
  // The production and key ids match the program's defaults; the secret matches the
  // ORVANTA_PUSH_SECRET given to the child below.
  pushtools::PushBackend backend({"demo-production", "demo-key", "objc-secret"});
  ASSERT_TRUE(backend.start());
  writeBundle(R"({"CFBundleIdentifier":"com.orvanta.objc.test","OVPushBackendURL":")" +
              backend.baseURL() + R"(","OVPushTrackingURL":")" + backend.baseURL() +
              pushtools::PushBackend::kTrackingPath + R"("})");
  auto env = environment();
  env.push_back("ORVANTA_PUSH_SECRET=objc-secret");
  auto result = runProgram(HOST_APP_OBJC, {}, "", env, 60);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string& out = result.out;
  // Each fragment is searched for anywhere in stdout, so their order is not checked.
  for (const char* expected : {
           "push kit 1.9.3.0, log on",
           "productionId: demo-production",
           "[Token] ReportToken success!",
           "  event  vmr_request_permission [\"type\": \"normal\", \"position\": "
           "\"objc-onboarding\", "
           "\"sdk_version\": \"1.9.3.0\"]",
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

  bool registered = false, lastActivity = false;
  // A registration counts only with a valid signature, which shows the child signed with the same
  // secret; any request on the tracking path counts as the activation's record.
  for (const auto& request : backend.received()) {
    if (request.path == "velmar/v1/token_register" && request.signatureValid) registered = true;
    if (request.path == pushtools::PushBackend::kTrackingPath) lastActivity = true;
  }
  EXPECT_TRUE(registered);
  EXPECT_TRUE(lastActivity);  // the activation's record
}

TEST_F(HostAppObjCTest, RefusesToRunWithoutItsSecret) {
  // No ORVANTA_PUSH_SECRET in the environment, so the program must stop with a usage error that
  // names the variable.
  auto result = runProgram(HOST_APP_OBJC, {}, "", environment(), 30);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("ORVANTA_PUSH_SECRET"), std::string::npos) << result.err;
}

// The extension host makes the Objective-C principal by name; its handleDataWithData: override
// runs on the road and its change is what is delivered.
TEST_F(HostAppObjCTest, ObjectiveCServiceOverridesHandleData) {
  // Sent on stdin; vmr_id p9 and vmr_style 2 must come back in the service's stderr line.
  const std::string request =
      R"({"identifier":"r1","title":"Daily Sudoku","body":"b","userInfo":{"vmr_id":"p9","vmr_style":"2"}})";
  auto result = runProgram(OBJC_PUSH_SERVICE, {}, request, {"PLATFORM_HOME=" + home_.string()}, 30);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("DemoPushService: handleDataWithData: push p9, style 2"),
            std::string::npos)
      << result.err;
  auto delivered = platform::JSONSerialization::jsonObject(result.out);
  ASSERT_TRUE(delivered && delivered->asDictionary()) << result.out;
  const auto& content = *delivered->asDictionary();
  // The title prefix and the added vmr_content_id show the Objective-C override changed what was
  // delivered.
  EXPECT_EQ(*content.find("title")->asString(), "[objc] Daily Sudoku");
  EXPECT_EQ(*(*content.find("userInfo"))["vmr_content_id"]->asString(), "handled-by-objc");
}

TEST_F(HostAppObjCTest, PrincipalClassProblemsExitTwoNamingThem) {
  struct Case {
    std::string info;
    const char* says;
  };
  // A missing principal class key, a class name the program lacks, and an existing class of the
  // wrong kind.
  const Case cases[] = {
      {R"({"CFBundleIdentifier":"x"})", "names no NSExtensionPrincipalClass"},
      {R"({"NSExtensionPrincipalClass":"NoSuchService"})",
       "the principal class NoSuchService is not in the program"},
      {R"({"NSExtensionPrincipalClass":"NSString"})",
       "the principal class NSString is no notification service extension"},
  };
  for (const auto& c : cases) {
    // Tags any failure with the Info.json of the case, since all cases share one fixture and one
    // file.
    SCOPED_TRACE(c.info);
    writeBundle(c.info);
    auto result =
        runProgram(OBJC_PUSH_SERVICE, {}, R"({"identifier":"r","userInfo":{}})", environment(), 30);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

}  // namespace
