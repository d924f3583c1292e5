// The clock of the main queue's delayed work: real time, or virtual time that a test advances.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/dispatch/dispatch_queue.h"

namespace platform {

// Chooses how DispatchQueue::main().asyncAfter() measures its delays. By default, and always in
// programs, on the real (steady) clock. A test may switch to virtual time: delayed main-queue
// work then waits until advance() moves virtual time past its due time, so a schedule of
// minutes is tested in milliseconds without sleeping. Other queues always use the real clock.
// All operations are safe from any thread.
class MainQueueClock {
 public:
  MainQueueClock() = delete;

  // Switches virtual time on or off. Virtual time continues from where it stood when it was last
  // switched off. Switching it off hands the items still waiting to the real clock with the
  // delay they had left, so nothing is lost.
  static void setVirtual(bool on);
  static bool isVirtual();

  // Moves virtual time forward by `duration` and queues every waiting item whose time has come on
  // the main queue, in the order of their due times (items due at the same time in the order they
  // were scheduled). It does not run them: pump the main queue. Does nothing unless virtual time
  // is on.
  static void advance(std::chrono::steady_clock::duration duration);
  // Virtual time elapsed since the process started using it.
  static std::chrono::steady_clock::duration virtualNow();
  // How many items wait on virtual time.
  static std::size_t pendingCount();

  // Used by the main queue: when virtual time is on, takes `work` to run `delay` after the
  // current virtual time and returns true; otherwise returns false and leaves `work` as it was.
  static bool scheduleIfVirtual(std::chrono::steady_clock::duration delay, Work& work);
};

}  // namespace platform
