// One fuzz target: a reader of outside input, and the seed inputs our own writers make for it.
//
// A target is one file fuzz/<Name>Fuzz.cpp that ends in
//   VISTREL_FUZZ_TARGET(readFunction, seedsFunction)
// CMake builds it into the libFuzzer program (started as <Name>Fuzz) and into the seed writer, which puts the
// seeds in build/fuzz/seeds/<Name>/. The reader may throw any EVistrelError (a damaged input is
// expected); every other exception, crash, sanitizer report, leak, timeout or huge allocation is a
// finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::fuzz {

struct TFuzzTarget {
  std::string Name;
  // Reads one input, borrowed for the call.
  void (*Read)(const uint8_t* data, size_t size);
  // A few small inputs written by the kit's own writers, the starting corpus.
  std::vector<std::string> (*Seeds)();
};

// Called by the static initialiser of VISTREL_FUZZ_TARGET.
bool RegisterFuzzTarget(TFuzzTarget target);
// In registration order.
const std::vector<TFuzzTarget>& FuzzTargets();

// The bytes as a string, for targets whose reader takes text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A file or folder name inside this process's own scratch folder (made at first use under the temp
// folder, mode 0700, removed with what it holds when the program ends).
std::string ScratchPath(const std::string& name);

// For readers that take a file: writes the bytes to one scratch file of this process (its name
// ends in extension) and answers its name.
std::string WriteScratchFile(const uint8_t* data, size_t size, const std::string& extension);

}  // namespace vistrel::fuzz

// VISTREL_FUZZ_NAME is the file's <Name>, set by fuzz/CMakeLists.txt. Registering from a static
// initialiser is safe here, unlike in the kit: a target file is compiled into its programs, never
// into a library the linker could leave it out of.
#define VISTREL_FUZZ_TARGET(readFunction, seedsFunction)                                            \
  namespace {                                                                                      \
  [[maybe_unused]] const bool kFuzzTargetRegistered =                                              \
      ::vistrel::fuzz::RegisterFuzzTarget({VISTREL_FUZZ_NAME, (readFunction), (seedsFunction)});   \
  }
