#include "platform/process/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform {

namespace {

// The calling thread's id, asked of the kernel once per thread. A forked child's thread has a new
// id, so the child forgets the value it inherited.
thread_local std::uint64_t tCachedThreadId = 0;

[[maybe_unused]] const int kForgetThreadIdInChild = [] {
  return pthread_atfork(nullptr, nullptr, [] { tCachedThreadId = 0; });
}();

}  // namespace

bool processIsTraced() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("TracerPid:", 0) == 0) {
      long tracer = 0;
      return std::sscanf(line.c_str() + 10, "%ld", &tracer) == 1 && tracer != 0;
    }
  }
  return false;
}

int pthread_threadid_np(pthread_t thread, std::uint64_t* threadId) {
  if (threadId == nullptr) return EINVAL;
  if (thread != 0 && !pthread_equal(thread, pthread_self())) return ESRCH;
  if (tCachedThreadId == 0) tCachedThreadId = static_cast<std::uint64_t>(::gettid());
  *threadId = tCachedThreadId;
  return 0;
}

}  // namespace platform
