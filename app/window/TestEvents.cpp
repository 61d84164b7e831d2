#include "app/window/TestEvents.h"

#include <cstdio>
#include <cstdlib>

namespace vistrel::app {

void ReportTestEvent(const std::string& event) {
  static const bool enabled = std::getenv("VISTREL_TEST_EVENTS") != nullptr;
  if (!enabled) return;
  std::fprintf(stdout, "%s\n", event.c_str());
  std::fflush(stdout);
}

}  // namespace vistrel::app
