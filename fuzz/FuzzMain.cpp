// libFuzzer's entry points for the program of every target.
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/fonts/Fonts.h"
#include "platform/rtl/Exceptions.h"
#include "shapes/dtpKit.h"

namespace {

const vistrel::fuzz::TFuzzTarget* gTarget = nullptr;

}  // namespace

// The program holds every target; the name it is started by (<Name>Fuzz) picks one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string name = *argc > 0 ? std::string((*argv)[0]) : std::string();
  name = name.substr(name.find_last_of('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, "Fuzz") == 0) name.resize(name.size() - 4);
  for (const vistrel::fuzz::TFuzzTarget& target : vistrel::fuzz::FuzzTargets())
    if (target.Name == name) gTarget = &target;
  if (!gTarget) {
    std::fprintf(stderr, "no fuzz target \"%s\": start the program as <Name>Fuzz\n", name.c_str());
    std::abort();
  }
  vistrel::StartKit();
  // fontconfig holds the fonts of its configuration through offsets, not pointers, so the leak
  // check libFuzzer makes after an input would take them for lost. The configuration is loaded
  // here, once, with what it allocates left out of the checks; it is freed at exit.
  __lsan_disable();
  vistrel::fonts::MatchFont("", false, false);
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    gTarget->Read(data, size);
  } catch (const vistrel::EVistrelError&) {
    // The reader refused a damaged input, as it should.
  }
  // Any other exception leaves here and ends the run as a finding.
  return 0;
}
