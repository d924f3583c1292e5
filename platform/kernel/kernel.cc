#include "platform/kernel/kernel.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/environment.h"

namespace platform {

namespace {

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

}  // namespace platform
