/*
 * Builds a module's path under the running program's folder, maps it and looks up its entry
 * symbol.
 */
#include "platform/rtl/ProgramModules.h"

#include <dlfcn.h>

#include "platform/rtl/ContentFolder.h"

namespace vistrel::rtl {

const void* LoadProgramModule(std::string_view folder, std::string_view family, std::string_view prefix,
                              std::string& path) {
  path = ExecutableFolder();
  path.append(folder).append("/").append(family).append(".so");
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // path is already filled in, so the caller can name the file.
  if (!module) return nullptr;
  const std::string entry = std::string(prefix).append(family);
  return ::dlsym(module, entry.c_str());
}

}  // namespace vistrel::rtl
