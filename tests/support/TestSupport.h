// Small helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vistrel::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return FPath; }
  std::string file(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

std::vector<uint8_t> ReadFileBytes(const std::string& fileName);
void WriteFileBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);
// Deterministic pseudo-random bytes (xorshift), for round trips.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// The differential tests' random source: xorshift, so a case is reproduced from its seed alone.
struct TXorShift {
  uint32_t x;
  uint32_t operator()() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  uint32_t below(uint32_t n) { return (*this)() % n; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * ((*this)() / 4294967296.0); }
};
std::string TestDataPath(const std::string& name);
// The first python3 on PATH that imports module, else Debian's own /usr/bin/python3 (a python3 that
// comes first on PATH may lack the Debian packages); empty when neither does.
std::string PythonWith(const std::string& module);
// Runs a shell command; its standard output goes to output. False when it cannot start or fails.
bool RunCommand(const std::string& command, std::string& output);

}  // namespace vistrel::test
