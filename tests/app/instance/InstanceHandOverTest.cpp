// test-label: shell
#include "app/instance/InstanceHandOver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel::app {
namespace {

std::vector<uint8_t> units(std::initializer_list<char16_t> list) {
  std::vector<uint8_t> bytes;
  for (char16_t u : list) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  return bytes;
}

struct TBlockCase {
  const char* name;
  std::vector<std::string> names;
  std::vector<uint8_t> block;
};

TEST(InstanceHandOver, BlocksOfNamesTravelBothWays) {
  const std::vector<TBlockCase> cases = {
      {"no names", {}, units({0})},
      {"one name", {"a.vsl"}, units({'a', '.', 'v', 's', 'l', 0, 0})},
      // The two-name case of a second start: 2 x (6 + 6 + 1) = 26 bytes.
      {"two names", {"a.vsl", "b.vsl"}, units({'a', '.', 'v', 's', 'l', 0, 'b', '.', 'v', 's', 'l', 0, 0})},
      // U+1F600 outside the basic plane as a surrogate pair, U+017C inside it.
      {"beyond the basic plane", {"\xF0\x9F\x98\x80\xC5\xBC.vsl"},
       units({0xD83D, 0xDE00, 0x017C, '.', 'v', 's', 'l', 0, 0})},
  };
  for (const TBlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeCommandLine(c.names), c.block);
    EXPECT_EQ(DecodeCommandLine(c.block.data(), c.block.size()), c.names);
  }
  EXPECT_EQ(EncodeCommandLine({"a.vsl", "b.vsl"}).size(), 26u);
  // An empty argument names no file; as a bare zero it would end the list before the names after it.
  EXPECT_EQ(EncodeCommandLine({"", "b.vsl"}), EncodeCommandLine({"b.vsl"}));
}

TEST(InstanceHandOver, ABlockThatIsNotOursGivesNoName) {
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"odd length", {'a', 0, 0}},
      {"no double zero", units({'a', '.', 'v', 's', 'l', 0})},
      {"a name without its zero", units({'a', 0, 'b'})},
      {"no zero at all", units({'a', 'b', 'c'})},
  };
  for (const auto& [name, block] : cases) {
    SCOPED_TRACE(name);
    try {
      DecodeCommandLine(block.data(), block.size());
      ADD_FAILURE() << "no error";
    } catch (const EHandOverError& e) {
      EXPECT_STREQ(e.what(), "Invalid data structure passed in WM_COPYDATA");
    }
  }
  // The walk stays inside the bytes it was given, whatever lies behind them.
  std::vector<uint8_t> longer = units({'a', 'b', 0, 0});
  EXPECT_THROW(DecodeCommandLine(longer.data(), 4), EHandOverError);
}

TEST(InstanceHandOver, MessagesAreFramedAndCheckedByTag) {
  const THandOverMessage names{CopyDataTag, EncodeCommandLine({"a.vsl", "b.vsl"})};
  const std::vector<uint8_t> frame = FrameMessage(names);
  ASSERT_EQ(frame.size(), 8u + 26u);
  EXPECT_EQ(frame[0], 0xAB);
  EXPECT_EQ(frame[3], 0xDE);
  EXPECT_EQ(frame[4], 26);

  // Byte by byte, as a socket may deliver it.
  THandOverReader reader;
  std::optional<THandOverMessage> got;
  for (size_t i = 0; i < frame.size(); ++i) {
    EXPECT_FALSE(got.has_value()) << i;
    got = reader.Feed(&frame[i], 1);
  }
  ASSERT_TRUE(got.has_value());
  const THandOverRequest request = ReadHandOver(*got);
  EXPECT_FALSE(request.Activate);
  EXPECT_EQ(request.Names, (std::vector<std::string>{"a.vsl", "b.vsl"}));

  EXPECT_TRUE(ReadHandOver({WM_ACTIVATEINSTANCE, {}}).Activate);
  try {
    ReadHandOver({0x12345678, EncodeCommandLine({"a.vsl"})});
    ADD_FAILURE() << "a wrong tag was taken";
  } catch (const EHandOverError& e) {
    EXPECT_STREQ(e.what(), "Invalid data structure passed in WM_COPYDATA");
  }
  // The tag is right but the block is short: nothing is opened.
  EXPECT_THROW(ReadHandOver({CopyDataTag, units({'a', 0})}), EHandOverError);

  // A peer announcing a huge block is refused before anything is kept.
  THandOverReader huge;
  const std::vector<uint8_t> header = FrameMessage({CopyDataTag, {}});
  std::vector<uint8_t> big = header;
  big[4] = 0;
  big[5] = 0;
  big[6] = 0;
  big[7] = 0x10;  // 256 MiB
  EXPECT_THROW(huge.Feed(big.data(), big.size()), EHandOverError);
  EXPECT_FALSE(huge.Feed(header.data(), header.size()).has_value());
}

}  // namespace
}  // namespace vistrel::app
