#include "fuzz/FuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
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

namespace {

// One folder a run: a name of its own (mkdtemp), gone at exit, so that runs leave nothing in /tmp.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = rtl::GetTempFolder() + "vistrel-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("vistrel fuzz: scratch folder");
      std::abort();
    }
    FPath = pattern + "/";
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

}  // namespace

std::string ScratchPath(const std::string& name) {
  static const TScratchFolder folder;
  return folder.Path() + name;
}

std::string WriteScratchFile(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string name = ScratchPath("input" + extension);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

}  // namespace vistrel::fuzz
