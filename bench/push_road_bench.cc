// The service-extension road for a large image on loopback next to a bare libcurl download of the
// same file to disk. Prints "push_road <road ms> <curl ms>" (medians) for run_all.sh.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <vector>

#include "OrvantaPushKit/ov_notification_service.h"
#include "platform/testing/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Sorts a copy and takes the element at index size/2, so an even count gives the upper of the two
// middle values: for the 30 rounds that is index 15, the 16th smallest. An empty vector would
// index out of range, and main always passes 30 values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Builds a fresh service and content for every call, so no state carries over between rounds. It
// times from just before didReceive until the content handler reports. `attached` records whether
// the delivered content came back with at least one attachment.
double roadOnce(const std::string& url) {
  auto service = std::make_shared<pushkit::OVNotificationService>();
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setUserInfo(platform::Dictionary{{"vmr_style", "3"}, {"vmr_image_url", url}});
  std::mutex mutex;
  std::condition_variable done;
  bool delivered = false, attached = false;
  const auto start = Clock::now();
  service->didReceive(platform::UNNotificationRequest("bench", content),
                      [&](std::shared_ptr<const platform::UNNotificationContent> c) {
                        // The mutex orders the writes to `delivered` and `attached` before the
                        // waiting thread reads them, whichever thread runs the handler.
                        std::lock_guard lock(mutex);
                        delivered = true;
                        attached = !c->attachments().empty();
                        done.notify_one();
                      });
  std::unique_lock lock(mutex);
  // The predicate covers a handler that ran before the wait began, when `delivered` is already
  // true, and also spurious wakeups.
  done.wait(lock, [&] { return delivered; });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // A delivery without the image is still timed and counted, and only a warning is printed.
  if (!attached) std::cerr << "push_road_bench: delivered without the image\n";
  return ms;
}

// Returns the number of items fwrite wrote. libcurl treats a return that differs from the count it
// passed as a write error and aborts the transfer.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// The timing includes opening and closing the target file. The easy handle is shared across calls,
// so later calls can reuse its connection.
double curlOnce(CURL* easy, const std::string& url, const fs::path& target) {
  const auto start = Clock::now();
  FILE* file = std::fopen(target.c_str(), "wb");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeToFile);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
  const CURLcode result = curl_easy_perform(easy);
  std::fclose(file);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (result != CURLE_OK) std::cerr << "push_road_bench: curl failed\n";
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: push_road_bench IMAGE.png\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string image(std::istreambuf_iterator<char>(in), {});
  if (image.empty()) {
    std::cerr << "push_road_bench: cannot read " << argv[1] << "\n";
    return 2;
  }
  // A per-process temporary directory, named with the pid so parallel runs do not collide. It is
  // removed at the end.
  const fs::path home =
      fs::temp_directory_path() / ("push-road-bench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("PLATFORM_HOME", home.c_str(), 1);

  platform::testing::LoopbackServer server;
  server.server().Get("/image.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(image, "image/png");
  });
  if (!server.start()) return 1;
  const std::string url = server.url("/image.png");

  CURL* easy = curl_easy_init();
  const int rounds = 30;
  std::vector<double> road, bare;
  // Both warm-up timings are discarded.
  roadOnce(url);  // warm connections and caches for both sides
  curlOnce(easy, url, home / "bare.png");
  // The two sides alternate within each round, so drift in machine load reaches both medians
  // alike.
  for (int i = 0; i < rounds; ++i) {
    road.push_back(roadOnce(url));
    bare.push_back(curlOnce(easy, url, home / "bare.png"));
  }
  curl_easy_cleanup(easy);
  std::cout << "push_road " << median(road) << " " << median(bare) << std::endl;
  server.stop();
  fs::remove_all(home);
  return 0;
}
