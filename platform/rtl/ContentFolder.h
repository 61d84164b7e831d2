// Where the program's content lies (languages, palettes, skins, textures, backgrounds, brushes,
// clip-art, designs, the paper seed): one rule for the build tree and the installed tree, both
// found from the executable's place.
#pragma once

#include <string>

namespace vistrel::rtl {

// The content folder, with "/": dataDir when it is not empty (the VISTREL_DATA_DIR setting);
// else share/vistrel beside the executable's folder (installed: <prefix>/bin/vistrel); else
// resources/ in the executable's folder (the build tree's program) or in the folder above it (the
// build tree's tests and benchmarks); else the executable's folder itself.
std::string ContentFolderFor(const std::string& dataDir, const std::string& executableFolder);

// The running program's: $VISTREL_DATA_DIR and the folder of /proc/self/exe.
std::string ProgramContentFolder();

// The folder of the running executable, with "/" ("./" when it cannot be read).
std::string ExecutableFolder();

}  // namespace vistrel::rtl
