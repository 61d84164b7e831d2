// What the processor offers beyond the baseline the program is built for, asked once. The few
// kernels with hand-written wider code pick it through these.
#pragma once

namespace vistrel::rtl {

bool CpuHasSse41();
bool CpuHasAvx512();

// For tests: every kernel takes its portable code, whatever the processor offers. Not to be
// switched while another thread runs a kernel.
void UsePortableCodeOnly(bool on);

}  // namespace vistrel::rtl
