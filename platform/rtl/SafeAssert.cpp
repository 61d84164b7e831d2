/*
 * Sends broken-invariant reports through one process-wide handler pointer; a catcher installs a
 * counting handler for its lifetime and then puts the previous one back, so nested catchers must
 * end in reverse order.
 */
#include "platform/rtl/SafeAssert.h"

#include <atomic>
#include <cstdio>

namespace vistrel::rtl {

namespace {

std::atomic<TSafeAssertHandler> gHandler{nullptr};
std::atomic<int> gCaught{0};

void countReport(const char*, const char*, int) { gCaught.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

TSafeAssertHandler SetSafeAssertHandler(TSafeAssertHandler handler) { return gHandler.exchange(handler); }

void SafeAssertFailed(const char* condition, const char* file, int line) {
  if (TSafeAssertHandler handler = gHandler.load()) {
    handler(condition, file, line);
    return;
  }
#ifndef NDEBUG
  std::fprintf(stderr, "Vistrel: broken invariant (%s) at %s:%d, recovered\n", condition, file, line);
#endif
}

TSafeAssertCatcher::TSafeAssertCatcher()
    : FPrevious(SetSafeAssertHandler(countReport)), FCountBefore(gCaught.load()) {}

TSafeAssertCatcher::~TSafeAssertCatcher() { SetSafeAssertHandler(FPrevious); }

// gCaught is never reset, so the count is a difference from construction.
int TSafeAssertCatcher::Count() const { return gCaught.load() - FCountBefore; }

}  // namespace vistrel::rtl
