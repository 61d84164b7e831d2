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

// The key is what name maps are built on: two texts must share it exactly when they compare equal.
TEST(UnicodeCase, FoldKeyAgreesWithSameTextOnEveryPair) {
  const char* const texts[] = {
      "Page0001.xml",
      "PAGE0001.XML",
      "",
      "\xC3\x84pfel",
      "\xC3\xA4PFEL",
      "\xD0\x96\xD0\xB0",
      "\xD0\xB6\xD0\x90",
      "\xCE\xA3",
      "\xCF\x83",
      "abc",
      "ABD",
      "ab",
      "\xC3\xA4",
      "a",
      "A",
      "a\xFF",
      "A\xFF",
      "a\xFE",
      "\xC3",
      "\xC3\x84",
      "\xE2\x84\xAA",
      "k",
      "K",  // Kelvin sign
      "\xC0\xAF",
      "/",
      "\xED\xA0\x80",
      "\xFF\x41",
      "\xFF\x61",
      "\xF0\x9F\x98\x80",
      "\xF0\x9F\x98",
      "\xC3(",
      "\xC3\xA4\xFF",
      "\xC4\xB0",
      "i",
      "I",
  };
  for (const char* a : texts) {
    for (const char* b : texts) {
      EXPECT_EQ(AnsiFoldKey(a) == AnsiFoldKey(b), AnsiSameText(a, b)) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace vistrel::rtl
