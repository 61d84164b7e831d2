// test-label: bytecore
#include "platform/rtl/UnicodeCase.h"

#include <gtest/gtest.h>

namespace vistrel::rtl {
namespace {

TEST(UnicodeCase, SameTextIgnoresLetterCaseBeyondAscii) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Page0001.xml", "PAGE0001.XML", true},
      {"", "", true},
      {"\xC3\x84pfel", "\xC3\xA4PFEL", true},          // Äpfel / äPFEL
      {"\xD0\x96\xD0\xB0", "\xD0\xB6\xD0\x90", true},  // Cyrillic Жа / жА
      {"\xCE\xA3", "\xCF\x83", true},                  // Greek Σ / σ
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"\xC3\xA4", "a", false},
      {"a\xFF", "A\xFF", true},  // a stray byte compares as itself
      {"a\xFF", "a\xFE", false},
      {"\xC3", "\xC3\x84", false},  // a cut sequence is not the character
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace vistrel::rtl
