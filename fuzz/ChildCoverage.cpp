#include "fuzz/ChildCoverage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// The linker's bounds of the inline 8-bit counters that -fsanitize=fuzzer gives every edge of this
// program: one array for all the program's instrumented code.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace vistrel::fuzz {
namespace {

size_t counterBytes() {
  if (!__start___sancov_cntrs || !__stop___sancov_cntrs) return 0;
  return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

// One shared page area past the fork: a flag that the child finished and its counts.
struct TShared {
  uint8_t* Area = nullptr;
  TShared() {
    if (const size_t n = counterBytes()) {
      void* p = ::mmap(nullptr, n + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) Area = static_cast<uint8_t*>(p);
    }
  }
};

TShared& shared() {
  static TShared s;
  return s;
}

}  // namespace

void ForgetChildCoverage() {
  if (uint8_t* area = shared().Area) area[0] = 0;
}

void TakeChildCoverage() {
  uint8_t* area = shared().Area;
  if (!area || !area[0]) return;
  const size_t n = counterBytes();
  for (size_t i = 0; i < n; ++i)
    if (const uint8_t c = area[1 + i])
      __start___sancov_cntrs[i] = static_cast<uint8_t>(std::min(255, __start___sancov_cntrs[i] + c));
  area[0] = 0;
}

void StartChildCoverage() {
  if (const size_t n = counterBytes()) std::memset(__start___sancov_cntrs, 0, n);
}

void LeaveChildCoverage() {
  uint8_t* area = shared().Area;
  if (!area) return;
  std::memcpy(area + 1, __start___sancov_cntrs, counterBytes());
  area[0] = 1;
}

}  // namespace vistrel::fuzz
