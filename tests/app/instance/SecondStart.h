// A second start of the program in a test: its CanStart made on a thread of its own while the
// test's thread runs the events that serve the running instance.
#pragma once

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/instance/SingleInstance.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::test {

inline bool SecondStart(const std::string& folder, const std::vector<std::string>& names) {
  std::atomic<bool> done = false;
  bool canStart = false;
  std::thread second([&] {
    app::TSingleInstance start(folder);
    canStart = start.CanStart(names);
    done = true;
  });
  RunEventsUntil([&] { return bool(done); }, std::numeric_limits<int>::max());
  second.join();
  return canStart;
}

}  // namespace vistrel::test
