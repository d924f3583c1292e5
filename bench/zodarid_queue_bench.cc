// Base kit serial task queue and network monitor, each against a bare anchor:
//   - tasks through AsyncTaskSerialQueue, each completing on another thread, vs. a mutex + deque
//     hand-off running the same tasks the same way and making the same identifier per task (a
//     random UUID text); the hand-off without identifiers is reported beside it, with no target;
//   - a path update to the published change event vs. the two bare main-queue hops it needs.
// Appends result rows (name, ours, anchor, unit, target ratio, anchor) to --results FILE, and
// prints them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaZodaRid/async_task_serial_queue.h"
#include "OrvantaZodaRid/network_monitor.h"
#include "network_monitor_internal.h"
#include "platform/foundation/uuid.h"
#include "platform/testing/manual_path_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using Completion = std::function<void()>;
using Task = std::function<void(Completion)>;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The best run: on a shared machine the fastest run is the one least disturbed by other work.
double best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// The thread that calls the completions tasks hand it, in order.
class Completer {
 public:
  Completer() : thread_([this] { run(); }) {}
  ~Completer() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void hand(Completion completion) {
    {
      std::lock_guard lock(mutex_);
      inbox_.push_back(std::move(completion));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    while (true) {
      Completion next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closing_ || !inbox_.empty(); });
        if (inbox_.empty()) return;
        next = std::move(inbox_.front());
        inbox_.pop_front();
      }
      next();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Completion> inbox_;
  bool closing_ = false;
  std::thread thread_;
};

// The anchor: the least a serial hand-off needs, a mutex, a deque and a running flag; with
// `identified`, it also makes and returns a random UUID text per task, as the queue does.
class BareSerialQueue {
 public:
  explicit BareSerialQueue(bool identified) : identified_(identified) {}

  std::string enqueue(Task task) {
    std::string id;
    if (identified_) id = platform::UUID().uuidString();
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (running_) return id;
    running_ = true;
    Task next = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    next([this] { done(); });
    return id;
  }

 private:
  void done() {
    std::unique_lock lock(mutex_);
    if (tasks_.empty()) {
      running_ = false;
      return;
    }
    Task next = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    next([this] { done(); });
  }

  const bool identified_;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool running_ = false;
};

// Seconds to run `total` tasks added by this thread through `enqueue`, each handing its
// completion to another thread. With `upFront`, a first task holds the queue until all are added,
// so adding and running do not overlap; otherwise they run while this thread is still adding.
template <typename Enqueue>
double runTasks(int total, bool upFront, Enqueue&& enqueue) {
  Completer completer;
  std::mutex mutex;
  std::condition_variable finished;
  int ran = 0;  // touched by one task at a time
  bool allRan = false;
  Completion release;
  if (upFront) enqueue([&](Completion completion) { release = std::move(completion); });
  const auto start = Clock::now();
  for (int i = 0; i < total; ++i) {
    enqueue([&](Completion completion) {
      if (++ran == total) {
        std::lock_guard lock(mutex);
        allRan = true;
        finished.notify_one();
      }
      completer.hand(std::move(completion));
    });
  }
  if (upFront) completer.hand(std::move(release));
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return allRan; });
  return secondsSince(start);
}

// Microseconds from a path update handed in on another thread to the change event on the main
// thread, median of `rounds`; and the same for two chained main-queue hops.
std::pair<double, double> updateLatency(int rounds) {
  auto feed = std::make_shared<platform::testing::PathFeed>();
  platform::NWPathMonitor::setPathSourceFactory(
      [feed] { return std::make_unique<platform::testing::ManualPathSource>(feed); });
  auto monitor = zodarid::internal::makeNetworkMonitor();
  std::atomic<int> events{0};
  std::atomic<Clock::rep> arrived{0};
  auto subscription = monitor->statusPublisher().sink([&](const zodarid::NetworkStatusChange&) {
    arrived = Clock::now().time_since_epoch().count();
    events++;
  });
  monitor->start();

  std::vector<double> ours, anchor;
  std::thread sender([&] {
    const auto waitFor = [&](int count) {
      while (events.load() < count) std::this_thread::yield();
    };
    for (int i = 0; i < rounds; ++i) {
      const auto sent = Clock::now();
      feed->send(i % 2 == 0
                     ? platform::testing::satisfiedPath(platform::NWInterface::InterfaceType::wifi)
                     : platform::testing::unsatisfiedPath());
      waitFor(2 * i + 1);
      ours.push_back(std::chrono::duration<double, std::micro>(Clock::duration(arrived.load()) -
                                                               sent.time_since_epoch())
                         .count());

      const auto posted = Clock::now();
      platform::DispatchQueue::main().async([&] {
        platform::DispatchQueue::main().async([&] {
          arrived = Clock::now().time_since_epoch().count();
          events++;
        });
      });
      waitFor(2 * i + 2);
      anchor.push_back(std::chrono::duration<double, std::micro>(Clock::duration(arrived.load()) -
                                                                 posted.time_since_epoch())
                           .count());
    }
    platform::RunLoop::stopMain();
  });
  platform::RunLoop::runMain();
  sender.join();
  monitor->stop();
  platform::NWPathMonitor::setPathSourceFactory(nullptr);
  return {median(ours), median(anchor)};
}

}  // namespace

int main(int argc, char** argv) {
  std::string resultsPath;
  int tasks = 200000;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: zodarid_queue_bench [--tasks N] [--results FILE]\n\n"
          "Serial task queue throughput against a mutex+deque hand-off making the same UUID\n"
          "text per task (and one without, as a reference), and network\n"
          "status update latency against two bare main-queue hops. Rows are appended to FILE.\n");
      return 0;
    } else if (std::strcmp(argv[i], "--results") == 0 && hasValue) {
      resultsPath = argv[++i];
    } else if (std::strcmp(argv[i], "--tasks") == 0 && hasValue) {
      tasks = std::max(1000, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "zodarid_queue_bench: unknown or incomplete option: %s\n", argv[i]);
      return 2;
    }
  }

  std::vector<std::string> rows;
  char row[512];

  auto queue = zodarid::AsyncTaskSerialQueue::make();
  BareSerialQueue withUUID(true), bare(false);
  for (bool upFront : {true, false}) {
    const auto throughQueue = [&](int total) {
      return runTasks(total, upFront, [&](Task task) { queue->enqueue(std::move(task)); });
    };
    const auto throughAnchor = [&](BareSerialQueue& anchor, int total) {
      return runTasks(total, upFront, [&](Task task) { anchor.enqueue(std::move(task)); });
    };
    throughQueue(tasks / 10);
    throughAnchor(withUUID, tasks / 10);
    throughAnchor(bare, tasks / 10);
    std::vector<double> ours, identified, plain;
    for (int run = 0; run < 9; ++run) {
      ours.push_back(throughQueue(tasks));
      identified.push_back(throughAnchor(withUUID, tasks));
      plain.push_back(throughAnchor(bare, tasks));
    }
    const double ourSeconds = best(ours), uuidSeconds = best(identified), bareSeconds = best(plain);
    const char* how = upFront ? "added, then run" : "added while running";
    std::printf(
        "serial task queue, %s, best of 9: %.0f tasks/s; hand-off with UUID %.0f; bare %.0f\n", how,
        tasks / ourSeconds, tasks / uuidSeconds, tasks / bareSeconds);
    // Time per task: a ratio of at most 1.11 is at least 0.9 times the anchor's tasks per second.
    std::snprintf(row, sizeof row,
                  "serial task queue, %s, vs hand-off with UUID\t%.1f\t%.1f\tns\t1.11\t"
                  "mutex+deque hand-off making a UUID text per task, best of 9\n",
                  how, ourSeconds * 1e9 / tasks, uuidSeconds * 1e9 / tasks);
    rows.push_back(row);
    std::snprintf(row, sizeof row,
                  "serial task queue, %s, vs bare hand-off\t%.1f\t%.1f\tns\t-\t"
                  "reference, no target: mutex+deque hand-off without identifiers, best of 9\n",
                  how, ourSeconds * 1e9 / tasks, bareSeconds * 1e9 / tasks);
    rows.push_back(row);
  }

  const auto [update, hops] = updateLatency(2000);
  std::snprintf(row, sizeof row,
                "network path update to published event (median)\t%.1f\t%.1f\tus\t2.00\t"
                "two bare main-queue hops from the same thread\n",
                update, hops);
  rows.push_back(row);

  for (const auto& line : rows) std::fputs(line.c_str(), stdout);
  if (!resultsPath.empty()) {
    std::ofstream results(resultsPath, std::ios::app);
    for (const auto& line : rows) results << line;
  }
  return 0;
}
