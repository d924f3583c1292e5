// The calling process's and thread's own facts from the kernel: whether a debugger traces the
// process, and thread identities. A leaf of the platform: it needs no other part of it, so the
// locks below everything else can use it.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace platform {

// Whether a debugger traces this process now: on Linux the tracer in /proc/self/status
// ("TracerPid" not 0) stands for the traced flag of the process record. False when the status
// cannot be read. Asks anew on every call; safe from any thread.
bool processIsTraced();

// The system-wide identifier of `thread` (the kernel's thread id, gettid(2)) in `threadId`.
// Only the calling thread can be asked: `thread` is 0 or pthread_self(). Returns 0, ESRCH for
// another thread, EINVAL when `threadId` is null. Safe from any thread.
int pthread_threadid_np(pthread_t thread, std::uint64_t* threadId);

}  // namespace platform
