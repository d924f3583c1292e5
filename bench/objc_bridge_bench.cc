// The object runtime's cost: a selector call from Objective-C into the facade against the same
// C++ call, and bridging a 20-key user-info dictionary into an NSDictionary and back against
// copying the same dictionary twice in C++. Medians of --runs runs, ns per call. A class method
// is timed twice: as clang compiles a send to a named class for this runtime (a lookup of the
// class by its name in the caller, before every send: reported, without a target), and sent to
// the class kept in a variable (the kit's share: the runtime's method lookup and the method).
//
//   objc_bridge_bench [--calls N] [--runs N] [--results FILE]
//
// --results appends the rows of bench/run_all.sh's table (tab-separated: name, ours, anchor,
// unit, target ratio, anchor description); without it the rows go to stdout.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "OrvantaPushKit/ov_push.h"
#include "platform/foundation/bundle.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime.h"

extern "C" long objcIsPushEnabledCalls(long count);
extern "C" long objcIsLogEnabledCalls(long count);
extern "C" long objcIsLogEnabledCallsOnClass(long count);

namespace {

// The median over `runs` of the time one of `count` calls of `work` takes, in ns.
double nsPerCall(int runs, long count, const std::function<void()>& work) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count() / static_cast<double>(count));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

volatile long gSink = 0;

}  // namespace

int main(int argc, char** argv) {
  long calls = 200000;
  int runs = 15;
  std::string results;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--calls")
      calls = std::atol(argv[i + 1]);
    else if (option == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (option == "--results")
      results = argv[i + 1];
    else {
      std::cerr << "objc_bridge_bench: unknown option " << option << "\n";
      return 2;
    }
  }
  if (calls <= 0 || runs <= 0) {
    std::cerr << "objc_bridge_bench: --calls and --runs take positive numbers\n";
    return 2;
  }
  // A home and bundle of its own, so the push switch reads this run's user defaults.
  const auto home = std::filesystem::temp_directory_path() / "objc-bridge-bench";
  std::filesystem::create_directories(home / "Bundle");
  setenv("PLATFORM_HOME", home.c_str(), 1);
  std::ofstream(home / "Bundle" / "Info.json") << R"({"CFBundleIdentifier":"com.orvanta.bench"})";
  platform::Bundle::setMain(home / "Bundle");

  auto& push = pushkit::OVPush::shared();
  // The push switch is read from the app's user defaults on every call: fewer calls.
  const long switchCalls = std::max(1L, calls / 100);
  const double objcSwitch =
      nsPerCall(runs, switchCalls, [&] { gSink = objcIsPushEnabledCalls(switchCalls); });
  const double cppSwitch = nsPerCall(runs, switchCalls, [&] {
    long yes = 0;
    for (long i = 0; i < switchCalls; ++i) yes += push.isPushEnabled() ? 1 : 0;
    gSink = yes;
  });
  const double objcLog =
      nsPerCall(runs, calls * 10, [&] { gSink = objcIsLogEnabledCalls(calls * 10); });
  const double objcLogOnClass =
      nsPerCall(runs, calls * 10, [&] { gSink = objcIsLogEnabledCallsOnClass(calls * 10); });
  const double cppLog = nsPerCall(runs, calls * 10, [&] {
    long yes = 0;
    for (long i = 0; i < calls * 10; ++i) yes += pushkit::OVPush::isLogEnabled() ? 1 : 0;
    gSink = yes;
  });

  platform::Dictionary userInfo;
  for (int i = 0; i < 20; ++i) {
    userInfo.set("vmr_key_" + std::to_string(i),
                 i % 2 ? platform::Value("value number " + std::to_string(i)) : platform::Value(i));
  }
  const long copies = std::max(1L, calls / 10);
  const double bridged = nsPerCall(runs, copies, [&] {
    for (long i = 0; i < copies; ++i) {
      auto object = platform::objc::makeDictionary(userInfo);
      auto back = platform::objc::dictionaryFrom(object.get());
      gSink = static_cast<long>(back->size());
    }
  });
  const double copied = nsPerCall(runs, copies, [&] {
    for (long i = 0; i < copies; ++i) {
      platform::Dictionary there = userInfo;
      platform::Dictionary back = there;
      gSink = static_cast<long>(back.size());
    }
  });

  std::ofstream file;
  if (!results.empty()) file.open(results, std::ios::app);
  std::ostream& out = results.empty() ? std::cout : file;
  out << "objc -[OVPush isPushEnabled] (median of " << runs << ")\t" << objcSwitch << "\t"
      << cppSwitch << "\tns\t1.10\tthe same C++ call\n";
  out << "objc +[OVPush isLogEnabled] as clang sends it (median of " << runs << ")\t" << objcLog
      << "\t" << cppLog << "\tns\t-\tthe same C++ call (an atomic read)\n";
  out << "objc +[OVPush isLogEnabled], class in a variable (median of " << runs << ")\t"
      << objcLogOnClass << "\t" << cppLog << "\tns\t6.00\tthe same C++ call (an atomic read)\n";
  out << "objc 20-key user info to NSDictionary and back\t" << bridged << "\t" << copied
      << "\tns\t1.50\ttwo C++ copies of the dictionary\n";
  std::filesystem::remove_all(home);
  return 0;
}
