#include "platform/kernel/kernel.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/foundation/environment.h"

namespace platform {

namespace {

// The calling thread's id, asked of the kernel once per thread. A forked child's thread has a new
// id, so the child forgets the value it inherited.
thread_local std::uint64_t tCachedThreadId = 0;

[[maybe_unused]] const int kForgetThreadIdInChild = [] {
  return pthread_atfork(nullptr, nullptr, [] { tCachedThreadId = 0; });
}();

void copyField(char (&field)[256], const char* text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

int uname(utsname* info) {
  if (info == nullptr) {
    errno = EFAULT;
    return -1;
  }
  struct ::utsname host {};
  if (::uname(&host) != 0) return -1;
  copyField(info->sysname, host.sysname);
  copyField(info->nodename, host.nodename);
  copyField(info->release, host.release);
  copyField(info->version, host.version);
  // The simulated phone's hardware model, never the host's: the profile's own default when its
  // file names none.
  copyField(info->machine, DeviceProfile::current().model.c_str());
  return 0;
}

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
