// A helper program's parts that each map a library family only for the work that needs it: the
// module <folder>/<family>.so in the running program's own folder, whose entry is the symbol
// <prefix><family>. The family is a name of the caller's own table, never outside input.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::rtl {

// Maps the module (RTLD_NOW: a missing symbol fails here, not in the middle of a reading) and
// returns its entry; null when the module or the entry cannot be had. path: the module's file, for
// the message.
const void* LoadProgramModule(std::string_view folder, std::string_view family, std::string_view prefix,
                              std::string& path);

}  // namespace vistrel::rtl
