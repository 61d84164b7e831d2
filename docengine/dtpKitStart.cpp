#include "docengine/dtpKitStart.h"

#include <atomic>

namespace vistrel {

namespace {
// Registries are read from worker threads too.
std::atomic<bool> gKitStarted{false};
}  // namespace

void NoteKitStarted() { gKitStarted.store(true, std::memory_order_release); }

bool KitStarted() { return gKitStarted.load(std::memory_order_acquire); }

}  // namespace vistrel
