// Kernel calls: the traced test and thread identities (platform/process), and the
// system-information record (platform/kernel).
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/process/process.h"

namespace {

TEST(Kernel, ProcessIsTracedOnlyUnderATracer) {
  // A child that asks its parent to trace it sees a tracer; exit codes: 0 traced, 1 not, 2 the
  // system refuses tracing here.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    ::_exit(platform::processIsTraced() ? 0 : 1);
  }
  int status = 0;
  for (;;) {
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (!WIFSTOPPED(status)) break;
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(WSTOPSIG(status)));
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Kernel, ThreadIdsAreTheKernelsAndDistinct) {
  std::uint64_t main = 0;
  ASSERT_EQ(platform::pthread_threadid_np(0, &main), 0);
  EXPECT_EQ(main, static_cast<std::uint64_t>(::gettid()));
  std::uint64_t self = 0;
  ASSERT_EQ(platform::pthread_threadid_np(pthread_self(), &self), 0);
  EXPECT_EQ(self, main);
  EXPECT_EQ(platform::pthread_threadid_np(0, nullptr), EINVAL);

  std::vector<std::uint64_t> ids(4);
  std::vector<std::thread> threads;
  pthread_t mainThread = pthread_self();
  int otherThreadAnswer = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&, i] {
      platform::pthread_threadid_np(0, &ids[i]);
      if (i == 0) {
        std::uint64_t unused = 0;
        otherThreadAnswer = platform::pthread_threadid_np(mainThread, &unused);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> distinct(ids.begin(), ids.end());
  distinct.insert(main);
  EXPECT_EQ(distinct.size(), ids.size() + 1);
  EXPECT_EQ(otherThreadAnswer, ESRCH);

  // A forked child's thread has an id of its own, not the one its parent's thread remembered.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::uint64_t id = 0;
    platform::pthread_threadid_np(0, &id);
    const bool own = id == static_cast<std::uint64_t>(::gettid());
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &own, 1);
    ::_exit(0);
  }
  bool childOwnId = false;
  ASSERT_EQ(::read(pipeEnds[0], &childOwnId, 1), 1);
  ::waitpid(child, nullptr, 0);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_TRUE(childOwnId);
}

// The machine is the simulated phone's model, whoever asks: the profile's entry, else the model
// the profile stands for by default, never the host's.
TEST(Kernel, MachineIsTheDeviceProfilesModel) {
  struct ::utsname host {};
  ASSERT_EQ(::uname(&host), 0);
  platform::DeviceProfile inCode;
  inCode.model = "iPad13,4";
  const std::pair<const char*, platform::DeviceProfile> cases[] = {
      {"no model in the file", platform::DeviceProfile::fromJSON("{}")},
      {"a model that is no text", platform::DeviceProfile::fromJSON(R"({"model":7})")},
      {"the file's model", platform::DeviceProfile::fromJSON(R"({"model":"iPad14,1"})")},
      {"a profile set in code", inCode},
  };
  for (const auto& [name, profile] : cases) {
    SCOPED_TRACE(name);
    platform::DeviceProfile::setCurrent(profile);
    platform::utsname info;
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(platform::uname(&info), 0);
    EXPECT_STREQ(info.machine, profile.model.c_str());
    EXPECT_STREQ(info.sysname, host.sysname);
    EXPECT_EQ(info.machine[255], 0);  // padded with zeros to the end
    EXPECT_EQ(info.machine[200], 0);
  }
  EXPECT_EQ(platform::DeviceProfile::fromJSON("{}").model, "iPhone16,1");
  platform::DeviceProfile::setCurrent(std::nullopt);
}

}  // namespace
