// SQLite with failures injected under it, as SQLite's own test suite does: a file layer that
// fails the Nth write, sync or truncation of any file SQLite opens (once, or from then on, as a
// full disk does) and an allocator that fails the Nth allocation. For tests of what a store does
// when its disk fills up, the process dies between two writes, or memory runs out.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

namespace platform::testing {

// Counts events of one kind while armed and fails the Nth (with `persistent`, every one from the
// Nth on). Armed at 0 it only counts.
class Countdown {
 public:
  void arm(long failAt, bool persistent) {
    count_ = 0;
    failAt_ = failAt;
    persistent_ = persistent;
    armed_ = true;
  }
  // Stops failing; the number of events counted since arm().
  long disarm() {
    armed_ = false;
    return count_;
  }
  bool fails() {
    if (!armed_) return false;
    const long n = ++count_;
    return failAt_ > 0 && (n == failAt_ || (persistent_ && n > failAt_));
  }

 private:
  std::atomic<bool> armed_{false}, persistent_{false};
  std::atomic<long> count_{0}, failAt_{0};
};

inline Countdown gFileFaults;    // writes, syncs and truncations of every file SQLite opens
inline Countdown gMemoryFaults;  // SQLite's allocations

namespace sqlite_faults_detail {

inline sqlite3_vfs* gSystemVfs = nullptr;
inline sqlite3_vfs gFaultVfs;
inline sqlite3_io_methods gFaultMethods;
inline sqlite3_mem_methods gSystemMemory;

// A file of the fault layer: ours, followed in memory by the system layer's file.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

inline sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

inline int faultOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  const int rc = gSystemVfs->xOpen(gSystemVfs, name, ours->real, flags, outFlags);
  ours->base.pMethods = ours->real->pMethods ? &gFaultMethods : nullptr;
  return rc;
}

inline void installFaultMethods() {
  auto& m = gFaultMethods;
  m.iVersion = 3;
  m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
  m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
  };
  m.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (gFileFaults.fails()) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    if (gFileFaults.fails()) return SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
  };
  m.xSync = [](sqlite3_file* f, int flags) {
    if (gFileFaults.fails()) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
  };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
  };
  m.xLock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
  m.xUnlock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
  };
  m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
  };
  m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
  };
  m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
  };
  m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
  m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
  };
  m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
  };
  m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
  };
}

}  // namespace sqlite_faults_detail

// Puts the fault layer and allocator under every SQLite connection of the process, once, before
// the first one opens.
inline void installFaults() {
  using namespace sqlite_faults_detail;
  static const bool installed = [] {
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &gSystemMemory);
    static sqlite3_mem_methods memory = gSystemMemory;
    memory.xMalloc = [](int size) {
      return gMemoryFaults.fails() ? nullptr : gSystemMemory.xMalloc(size);
    };
    memory.xRealloc = [](void* old, int size) {
      return gMemoryFaults.fails() ? nullptr : gSystemMemory.xRealloc(old, size);
    };
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &memory) != SQLITE_OK) return false;
    if (sqlite3_initialize() != SQLITE_OK) return false;
    gSystemVfs = sqlite3_vfs_find(nullptr);
    gFaultVfs = *gSystemVfs;
    gFaultVfs.pNext = nullptr;
    gFaultVfs.zName = "faults";
    gFaultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gSystemVfs->szOsFile;
    gFaultVfs.xOpen = faultOpen;
    installFaultMethods();
    return sqlite3_vfs_register(&gFaultVfs, 1) == SQLITE_OK;
  }();
  ASSERT_TRUE(installed);
}

}  // namespace platform::testing
