// test-label: limits
// The stored-size bound an inflater checks its output against: a whole container fits to its last
// byte, whatever the pieces it comes in, and one byte more, a foreign start or sizes beyond the
// limit do not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"

namespace vistrel {
namespace {

std::vector<uint8_t> smallContainer() {
  TsdStorage storage;
  for (const char* name : {"Index.xml", "Page0001.xml", "picture.vez"}) {
    const std::string body(300, name[0]);
    rtl::TBorrowedMemoryStream s(body.data(), static_cast<int64_t>(body.size()));
    storage.StreamWrite(name, s);
  }
  rtl::TMemoryStream out;
  storage.SaveToStream(out);
  return out.Bytes();
}

bool fits(const std::vector<uint8_t>& bytes, size_t piece, int64_t most = int64_t(1) << 29) {
  TsdStoredSizeBound bound(most);
  for (size_t at = 0; at < bytes.size(); at += piece)
    bound.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  return bound.Fits();
}

TEST(StoredSizeBound, AWholeContainerFitsAndNothingBeyondIt) {
  const std::vector<uint8_t> whole = smallContainer();
  for (size_t piece : {size_t(1), size_t(7), size_t(90), whole.size()}) {
    EXPECT_TRUE(fits(whole, piece)) << piece;
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(fits(longer, piece)) << piece;
  }
  TsdStoredSizeBound bound(int64_t(1) << 29);
  bound.Feed(whole.data(), whole.size());
  EXPECT_EQ(bound.Allowed(), static_cast<int64_t>(whole.size()));
}

TEST(StoredSizeBound, ForeignBytesAndSizesBeyondTheLimitAreRefusedAtOnce) {
  const std::vector<uint8_t> whole = smallContainer();
  std::vector<uint8_t> zeros(64, 0);
  EXPECT_FALSE(fits(zeros, 64));
  // The header's index offset far beyond the limit.
  std::vector<uint8_t> farIndex(whole.begin(), whole.begin() + 14);
  for (int k = 0; k < 8; ++k) farIndex[6 + k] = k == 4 ? 1 : 0;
  EXPECT_FALSE(fits(farIndex, 14, int64_t(1) << 29));
  // A container whose sizes reach beyond the limit.
  EXPECT_FALSE(fits(whole, 5, static_cast<int64_t>(whole.size()) - 1));
  // An index that has not come whole yet bounds nothing.
  TsdStoredSizeBound bound(int64_t(1) << 29);
  bound.Feed(whole.data(), 90);
  EXPECT_TRUE(bound.Fits());
  EXPECT_EQ(bound.Allowed(), -1);
}

}  // namespace
}  // namespace vistrel
