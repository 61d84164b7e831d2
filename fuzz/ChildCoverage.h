// Fuzzing a reader whose library runs in a child. libFuzzer learns from the edge counters of its
// own process; a forked child's counts land in the child's copy of them and are lost at its end,
// and forking the sanitized fuzzer for every input costs more than most readings. The child here
// is forked once and reads input after input, as the reader's own child reads one (silent, within
// the reader's address space, ending with this process), and hands each reading's counts back,
// which this process adds to its own: the mutations that take the library somewhere new are kept,
// and what the library does wrong stays a damaged file, as it is for the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::fuzz {

class TReadingChild {
 public:
  using TRead = std::function<sheets::TSheet(std::string_view input)>;

  // read runs in the child; damaged is the reader's own text for a file its library failed on;
  // a reading that takes longer than timeout costs the child its life.
  TReadingChild(TRead read, const sheets::TSheetLimits& limits, std::string damaged,
                std::chrono::milliseconds timeout);
  ~TReadingChild();
  TReadingChild(const TReadingChild&) = delete;
  TReadingChild& operator=(const TReadingChild&) = delete;

  // The sheet the child read from input, rebuilt from its answer as the reader's caller rebuilds
  // it; ESheetError with the reader's reason, or with damaged when the child died or ran out of
  // time (the next input gets a new one).
  sheets::TSheet Read(std::string_view input);

 private:
  void start();
  void stop();
  [[noreturn]] void serve(int fd);

  TRead FRead;
  sheets::TSheetLimits FLimits;
  std::string FDamaged;
  std::chrono::milliseconds FTimeout;
  pid_t FPid = -1;
  int FFd = -1;
  size_t FReadings = 0;
};

}  // namespace vistrel::fuzz
