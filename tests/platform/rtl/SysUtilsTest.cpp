// test-label: bytecore
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {
namespace {

TEST(SysUtils, IntegerTexts) {
  struct Case { const char* text; std::optional<int32_t> value; };
  const Case cases[] = {
      {"0", 0}, {"-12", -12}, {"+7", 7}, {" 42 ", 42}, {"$FF", 255}, {"$FFFFFFFF", -1},
      {"0x10", 16}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN}, {"", std::nullopt}, {"12a", std::nullopt}, {"$", std::nullopt},
      {"1.5", std::nullopt}, {"$100000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
  EXPECT_THROW(StrToInt("x"), EConvertError);
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
}

TEST(SysUtils, FloatTexts) {
  EXPECT_EQ(TryStrToFloat("1.5"), 1.5);
  EXPECT_EQ(TryStrToFloat("-.5"), -0.5);
  EXPECT_EQ(TryStrToFloat("5E-3"), 0.005);
  EXPECT_EQ(TryStrToFloat("+2e2"), 200.0);
  for (const char* bad : {"", "abc", "1,5", "inf", "nan", "1e", "0x1p3", "."})
    EXPECT_FALSE(TryStrToFloat(bad)) << bad;
}

TEST(SysUtils, Utf8Utf16RoundTripAndBadInput) {
  const std::string text = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x98\x80";  // Zażółć + emoji
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide.size(), 9u);  // the emoji is a surrogate pair
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf8ToUtf16("\xC5"), u"\xFFFD");        // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD");    // overlong form
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
}

TEST(SysUtils, FileNamesAndCase) {
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/c.tar.gz"), ".gz");
  EXPECT_EQ(ChangeFileExt("/a/c.vsl", ".bak"), "/a/c.bak");
  EXPECT_EQ(ExtractFilePath("/a/c.vsl"), "/a/");
  EXPECT_EQ(ExtractFileName("/a/c.vsl"), "c.vsl");
  EXPECT_TRUE(SameText("Page", "PAGE"));
  EXPECT_FALSE(SameText("Page", "Pages"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
}

// The manual clock is what every thread reads while it exists; it moves only when told to.
TEST(SysUtils, ManualTickCount) {
  {
    TManualTickCount clock(0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    clock.Advance(0x20);
    EXPECT_EQ(clock.Now(), 0x10u);  // wraps as the system tick does
    uint32_t seen = 0;
    std::thread([&seen] { seen = GetTickCount(); }).join();
    EXPECT_EQ(seen, 0x10u);
    clock.Set(5);
    EXPECT_EQ(GetTickCount(), 5u);
  }
  // The system clock again; it does not run backwards.
  const uint32_t a = GetTickCount();
  EXPECT_LE(uint32_t(GetTickCount() - a), 1000u);
}

}  // namespace
}  // namespace vistrel::rtl
