#include "fuzz/FuzzTarget.h"

#include <unistd.h>

#include <fstream>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace vistrel::fuzz {

namespace {
// A function-local static, so that registration from other files' initialisers finds it made.
std::vector<TFuzzTarget>& registry() {
  static std::vector<TFuzzTarget> targets;
  return targets;
}
}  // namespace

bool RegisterFuzzTarget(TFuzzTarget target) {
  registry().push_back(std::move(target));
  return true;
}

const std::vector<TFuzzTarget>& FuzzTargets() { return registry(); }

std::string WriteScratchFile(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string name = rtl::GetTempFolder() + "vistrel-fuzz-" + std::to_string(getpid()) + extension;
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

}  // namespace vistrel::fuzz
