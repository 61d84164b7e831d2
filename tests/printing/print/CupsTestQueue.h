// The printing tests' side of the project's own cupsd (scripts/cups_test_server): where it lives,
// our spool files in a folder of the test's own, the jobs of a title and the files cups-pdf writes,
// and pdftoppm's grey pictures of them.
#pragma once

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace vistrel::test {

inline std::string CupsFolder() {
  const char* dir = std::getenv("VISTREL_CUPS_DIR");
  return dir && *dir ? dir : "/tmp/vistrel-cups";
}

// While it lives: our spool files (TMPDIR) in spool, the other printing tests running beside, and
// CUPS at the project's cupsd unless CUPS_SERVER names one.
class TCupsTestSpool {
 public:
  explicit TCupsTestSpool(const std::string& spool) {
    std::filesystem::create_directories(spool);
    if (const char* old = std::getenv("TMPDIR")) FOldTemp = old;
    ::setenv("TMPDIR", spool.c_str(), 1);
    if (const char* server = std::getenv("CUPS_SERVER"); !server || !*server)
      ::setenv("CUPS_SERVER", (CupsFolder() + "/cups.sock").c_str(), 1);
  }
  ~TCupsTestSpool() {
    if (FOldTemp) ::setenv("TMPDIR", FOldTemp->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TCupsTestSpool(const TCupsTestSpool&) = delete;
  TCupsTestSpool& operator=(const TCupsTestSpool&) = delete;

 private:
  std::optional<std::string> FOldTemp;
};

// The job of title in CUPS's list of every job (its state too), 0 when there is none.
inline int32_t CupsJobOfTitle(const std::string& title, ipp_jstate_t* state = nullptr) {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  int32_t id = 0;
  for (int i = 0; i < n; ++i)
    if (jobs[i].title && title == jobs[i].title) {
      id = jobs[i].id;
      if (state) *state = jobs[i].state;
    }
  cupsFreeJobs(n, jobs);
  return id;
}

// The files cups-pdf has written for jobs of title.
inline std::vector<std::string> CupsJobFiles(const std::string& title) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(CupsFolder() + "/out", ec))
    if (e.path().filename().string().find(title) != std::string::npos) files.push_back(e.path().string());
  return files;
}

// The job's file once the job has ended and cups-pdf has written it; empty when it never came.
inline std::string WaitForCupsJobFile(const std::string& title) {
  for (int i = 0; i < 600; ++i) {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    if (CupsJobOfTitle(title, &state) && state >= IPP_JSTATE_STOPPED) {
      for (const std::string& file : CupsJobFiles(title)) {
        std::error_code ec;
        if (std::filesystem::file_size(file, ec) > 0 && !ec) return file;
      }
      if (state != IPP_JSTATE_COMPLETED) return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// A 0..255 grey picture read from pdftoppm's PGM, rendered at dpi.
struct TGrey {
  int32_t Width = 0, Height = 0;
  double PerMm = 1;
  std::vector<uint8_t> Pixels;
  uint8_t at(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, Width - 1);
    y = std::clamp(y, 0, Height - 1);
    return Pixels[size_t(y) * size_t(Width) + size_t(x)];
  }
  uint8_t atMm(double x, double y) const { return at(int32_t(x * PerMm), int32_t(y * PerMm)); }
};

inline TGrey ReadPgm(const std::string& file, int32_t dpi) {
  TGrey g;
  g.PerMm = dpi / 25.4;
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  std::istringstream head(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
  std::string magic;
  int32_t maxValue = 0;
  head >> magic >> g.Width >> g.Height >> maxValue;
  const size_t start = size_t(head.tellg()) + 1;
  if (magic != "P5" || maxValue != 255 || bytes.size() < start + size_t(g.Width) * size_t(g.Height)) return {};
  g.Pixels.assign(bytes.begin() + std::ptrdiff_t(start), bytes.end());
  return g;
}

}  // namespace vistrel::test
