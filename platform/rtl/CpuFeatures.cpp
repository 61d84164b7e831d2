#include "platform/rtl/CpuFeatures.h"

namespace vistrel::rtl {

namespace {

bool gPortableOnly = false;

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

bool CpuHasSse41() { return !gPortableOnly && hasSse41(); }
bool CpuHasAvx512() { return !gPortableOnly && hasAvx512(); }
void UsePortableCodeOnly(bool on) { gPortableOnly = on; }

}  // namespace vistrel::rtl
