#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vistrel::test {

namespace {

// Every test program runs without a display and reads the build's content tree, unless the caller
// says otherwise. Set here rather than through CTest, which would keep only one variable.
// The first start copies the shipped templates into the user's documents: a test program gets a
// documents folder of its own, never the real one.
const bool kEnvironmentSet = [] {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("VISTREL_DATA_DIR", VISTREL_BINARY_DIR "/resources", 0);
  if (!std::getenv("XDG_DOCUMENTS_DIR")) {
    static std::string documents = (std::filesystem::temp_directory_path() / "vistrel-documents-XXXXXX").string();
    if (::mkdtemp(documents.data())) {
      ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(documents, ignored);
      });
    }
  }
  return true;
}();

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  std::ofstream out(fileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  uint32_t x = seed ? seed : 2463534242u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::string TestDataPath(const std::string& name) {
  return std::string(VISTREL_TEST_DATA_DIR) + "/" + name;
}

std::string PythonWith(const std::string& module) {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (std::system((std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0) return python;
  return {};
}

bool RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  return ::pclose(pipe) == 0;
}

}  // namespace vistrel::test
