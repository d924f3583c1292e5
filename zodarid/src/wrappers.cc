#include "OrvantaZodaRid/wrappers.h"

namespace zodarid {

void OVComponentWrapper<platform::DispatchQueue>::safeAsync(platform::Work work) const {
  // Inline only for the main queue itself reached from the main thread: the main queue from
  // another thread, or another queue from the main thread, both go asynchronously.
  if (base_ == &platform::DispatchQueue::main() && platform::isMainThread()) {
    work();
  } else {
    base_->async(std::move(work));
  }
}

}  // namespace zodarid
