#include "platform/rtl/CpuFeatures.h"

#include <atomic>

namespace vistrel::rtl {

namespace {

// Read by the row workers; relaxed is enough, as a test switches it only between kernels.
std::atomic<bool> gPortableOnly{false};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool hasSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
}
bool hasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}
#else
bool hasSse41() { return false; }
bool hasAvx512() { return false; }
#endif

}  // namespace

bool CpuHasSse41() { return !gPortableOnly.load(std::memory_order_relaxed) && hasSse41(); }
bool CpuHasAvx512() { return !gPortableOnly.load(std::memory_order_relaxed) && hasAvx512(); }
void UsePortableCodeOnly(bool on) { gPortableOnly.store(on, std::memory_order_relaxed); }

}  // namespace vistrel::rtl
