// What the processor offers beyond the baseline the program is built for, asked once. The few
// kernels with hand-written wider code pick it through these.
#pragma once

#include <atomic>

// Where hand-written x86 code with function-level target attributes can be built.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VISTREL_X86_DISPATCH 1
#endif

namespace vistrel::rtl {

namespace detail {
extern const bool gHasSse41, gHasAvx2, gHasAvx512;  // false until the program's start-up has asked
extern std::atomic<bool> gPortableOnly;
}  // namespace detail

// Inline: the kernels ask once a row or a stretch.
inline bool CpuHasSse41() { return detail::gHasSse41 && !detail::gPortableOnly.load(std::memory_order_relaxed); }
inline bool CpuHasAvx2() { return detail::gHasAvx2 && !detail::gPortableOnly.load(std::memory_order_relaxed); }
inline bool CpuHasAvx512() { return detail::gHasAvx512 && !detail::gPortableOnly.load(std::memory_order_relaxed); }

// For tests: every kernel takes its portable code, whatever the processor offers. Switched only
// between kernels, never while one runs.
void UsePortableCodeOnly(bool on);

}  // namespace vistrel::rtl
