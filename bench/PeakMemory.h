// The process's peak resident memory as the kernel keeps it (VmHWM), for benchmarks that report
// what a run costs in memory beside its time.
#pragma once

#include <fstream>
#include <string>

namespace vistrel::bench {

// Starts the peak afresh from the memory resident now.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak since the last reset, in MB.
inline double PeakMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

}  // namespace vistrel::bench
