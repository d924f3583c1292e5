// This test program run again as child processes, for tests of several processes on one file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

// The role this process was started in by a SiblingProcess ("ORVANTA_SIBLING_ROLE"), or nothing
// in a normal test run. A test that plays a child's part returns (GTEST_SKIP) without one.
inline std::optional<std::string> siblingRole() {
  const char* role = std::getenv("ORVANTA_SIBLING_ROLE");
  if (!role || !*role) return std::nullopt;
  return std::string(role);
}

// Held by the parent while it starts its children: a child that calls waitForSiblingStart()
// blocks until open() (or the gate's end), so that all of them start their work at once.
class StartGate {
 public:
  StartGate() {
    // Neither end passes to a child by itself: each child gets the read end alone.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~StartGate() {
    open();
    if (fds_[0] >= 0) ::close(fds_[0]);
  }
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // Lets every waiting child go on.
  void open() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  int readEnd() const { return fds_[0]; }

 private:
  int fds_[2];
};

// In a child: waits until its parent opens the start gate (at once when it was given none).
inline void waitForSiblingStart() {
  const char* fd = std::getenv("ORVANTA_SIBLING_GATE");
  if (!fd || !*fd) return;
  char byte;
  while (::read(std::atoi(fd), &byte, 1) > 0) {
  }
}

// This test program running only the test `test` ("Suite.Name") in role `role`, with `environment`
// entries ("NAME=value") added. Its output goes where the parent's goes. The process is killed
// when the object goes without wait() having been called. Use from one thread.
class SiblingProcess {
 public:
  SiblingProcess(const std::string& test, const std::string& role,
                 const std::vector<std::string>& environment = {},
                 const StartGate* gate = nullptr) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    // Everything the child needs is made before fork(): after it only exec runs.
    std::vector<std::string> args{self, "--gtest_filter=" + test, "--gtest_brief=1"};
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      if (text.rfind("ORVANTA_SIBLING_", 0) != 0 && text.rfind("GTEST_", 0) != 0)
        env.push_back(text);
    }
    env.push_back("ORVANTA_SIBLING_ROLE=" + role);
    if (gate) env.push_back("ORVANTA_SIBLING_GATE=" + std::to_string(gate->readEnd()));
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (gate) ::fcntl(gate->readEnd(), F_SETFD, 0);  // kept across exec
      ::execve(self, argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~SiblingProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SiblingProcess(const SiblingProcess&) = delete;
  SiblingProcess& operator=(const SiblingProcess&) = delete;

  // Waits for the child; its exit status, or -1 when it did not exit normally or never started.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace platform::testing
