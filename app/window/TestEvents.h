// The lines the tests that run the program read on its standard output.
#pragma once

#include <string>

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

// A line on standard output for the tests that run the program ("shown", "faded in", "open NAME",
// "activate"), written only when VISTREL_TEST_EVENTS is set.
void ReportTestEvent(const std::string& event);
// "<how> <class> <left> <top>" of the current page's top shape, and the crop picture's size in
// pixels.
void ReportInserted(const char* how, TdtpDocument& doc);

}  // namespace vistrel::app
