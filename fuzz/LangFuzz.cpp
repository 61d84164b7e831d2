// Language files: the reader laid over the English constants, and every constant formatted with
// arguments of each kind (a translated format is outside input too).
#include <cstdio>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/lang/LangManager.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".lng");
  lang::TLangManager manager;
  manager.SetNoteSink([](const std::string&) {});
  manager.LoadLanguage(file);
  for (const char* name : {"warning", "deleter", "save", "print", "dlgok"}) {
    (void)manager.Constant(name);
    (void)manager.Format(name, {int64_t{3}, 2.5, std::string("card")});
  }
  // The input itself as a format.
  (void)lang::FormatArgs(fuzz::AsText(data, size), {int64_t{-7}, 1e300, std::string("x")});
  std::remove(file.c_str());
}

std::vector<std::string> seeds() {
  return {"[Language]\nName=Polski\nId=1045\n[Constants]\nwarning=9\ndeleter=Usu\xC5\x84 %d\nsave=Zapisz %s?\n",
          "[Constants]\nprint=%5.2f %-3d %x %%\n", "%s %d %g %e %u %X %i %.99f %99d"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
