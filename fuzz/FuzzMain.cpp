// libFuzzer's entry points for a program of one target.
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTarget.h"
#include "platform/fonts/Fonts.h"
#include "platform/rtl/Exceptions.h"
#include "shapes/dtpKit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (vistrel::fuzz::FuzzTargets().size() != 1) {
    std::fprintf(stderr, "a fuzz program holds exactly one target, this one %zu\n",
                 vistrel::fuzz::FuzzTargets().size());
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
    vistrel::fuzz::FuzzTargets().front().Read(data, size);
  } catch (const vistrel::EVistrelError&) {
    // The reader refused a damaged input, as it should.
  }
  // Any other exception leaves here and ends the run as a finding.
  return 0;
}
