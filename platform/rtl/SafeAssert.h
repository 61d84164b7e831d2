// Invariants that must hold but whose breaking the program survives. A broken one is reported
// (to standard error in builds without NDEBUG, to the installed handler when there is one: the
// tests make it a failure) and the code after the macro recovers:
//
//   VISTREL_SAFE_ASSERT_RECOVER(y >= FFirstRow && y < FEndRow) { return nullptr; }
//   VISTREL_SAFE_ASSERT_RECOVER_NOOP(FUpdateCount > 0);
//
// Expected failures (a damaged file, a refused value) are exceptions, never these.
#pragma once

namespace vistrel::rtl {

using TSafeAssertHandler = void (*)(const char* condition, const char* file, int line);

// Installs the handler broken invariants go to and returns the one it replaces; nullptr restores
// the default. Not for use while other threads may be reporting.
TSafeAssertHandler SetSafeAssertHandler(TSafeAssertHandler handler);

// Reports one broken invariant; returns so that the caller recovers.
void SafeAssertFailed(const char* condition, const char* file, int line);

// Counts the reports made while it lives instead of passing them on: a test that breaks an
// invariant on purpose checks that it was reported.
class TSafeAssertCatcher {
 public:
  TSafeAssertCatcher();
  ~TSafeAssertCatcher();
  TSafeAssertCatcher(const TSafeAssertCatcher&) = delete;
  TSafeAssertCatcher& operator=(const TSafeAssertCatcher&) = delete;
  int Count() const;

 private:
  TSafeAssertHandler FPrevious;
  int FCountBefore;
};

}  // namespace vistrel::rtl

#define VISTREL_SAFE_ASSERT_RECOVER(condition)                                                \
  if (__builtin_expect(!(condition), 0) &&                                                    \
      (::vistrel::rtl::SafeAssertFailed(#condition, __FILE__, __LINE__), true))

#define VISTREL_SAFE_ASSERT_RECOVER_NOOP(condition)                                           \
  do {                                                                                        \
    if (__builtin_expect(!(condition), 0))                                                    \
      ::vistrel::rtl::SafeAssertFailed(#condition, __FILE__, __LINE__);                       \
  } while (false)
