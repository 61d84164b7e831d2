// test-label: bytecore
#include "platform/rtl/WebAddress.h"

#include <gtest/gtest.h>

#include <utility>

namespace vistrel::rtl {
namespace {

// Runs a table of addresses through IsWebAddress, which must accept http and https in any letter
// case and refuse other schemes, plain paths and empty text.
TEST(WebAddresses, OnlyHttpAndHttpsGoToTheBrowser) {
  const std::pair<const char*, bool> cases[] = {{"https://vistrel.example/templates", true},
                                                {"HTTP://vistrel.example", true},
                                                {"http://", false},
                                                {"file:///etc/passwd", false},
                                                {"javascript:alert(1)", false},
                                                {"/usr/bin/xterm", false},
                                                {"", false}};
  for (const auto& [address, web] : cases) EXPECT_EQ(IsWebAddress(address), web) << address;
}

}  // namespace
}  // namespace vistrel::rtl
