#include "platform/rtl/CpuFeatures.h"

namespace vistrel::rtl {

namespace {

#ifdef VISTREL_X86_DISPATCH
// Runs among the static constructors, possibly before the runtime's own detection.
bool supports(bool (*ask)()) {
  __builtin_cpu_init();
  return ask();
}
#endif

}  // namespace

namespace detail {
#ifdef VISTREL_X86_DISPATCH
const bool gHasSse41 = supports([] { return __builtin_cpu_supports("sse4.1") != 0; });
const bool gHasAvx2 = supports([] { return __builtin_cpu_supports("avx2") != 0; });
const bool gHasAvx512 = supports([] { return __builtin_cpu_supports("avx512f") != 0; });
#else
const bool gHasSse41 = false;
const bool gHasAvx2 = false;
const bool gHasAvx512 = false;
#endif
// Read by the row workers; relaxed is enough, as a test switches it only between kernels.
std::atomic<bool> gPortableOnly{false};
}  // namespace detail

void UsePortableCodeOnly(bool on) { detail::gPortableOnly.store(on, std::memory_order_relaxed); }

}  // namespace vistrel::rtl
