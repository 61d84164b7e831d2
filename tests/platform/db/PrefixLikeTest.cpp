// test-label: contacts
// The prefix form of LIKE ("literal%"), which folds only the text's first characters, against the
// general matcher: a text begins with the literal exactly when it equals it or matches "literal_%".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "tests/support/TestSupport.h"

namespace vistrel::db {
namespace {

TEST(PrefixLike, AgreesWithTheGeneralMatcherOverRandomTexts) {
  // Letters that fold beyond ASCII, the wildcards, the escape and a stray byte.
  const std::vector<std::string> pieces = {"a", "A", "ł", "Ł", "ü", "Ü", "ж", "Ж", "ß", "%", "_", "\\", "\xFF", "z"};
  test::TXorShift random{20261216};
  const auto make = [&](uint32_t most) {
    std::string s;
    for (uint32_t n = random.below(most + 1); n > 0; --n) s += pieces[random.below(static_cast<uint32_t>(pieces.size()))];
    return s;
  };
  int32_t matches = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string typed = make(3), text = make(5);
    const std::string literal = EscapeLike(typed);
    const bool prefix = LikeMatch(literal + "%", text, U'\\');
    const bool general = LikeMatch(literal, text, U'\\') || LikeMatch(literal + "_%", text, U'\\');
    ASSERT_EQ(prefix, general) << "typed '" << typed << "' text '" << text << "'";
    matches += prefix;
  }
  // Enough of both answers to mean something.
  EXPECT_GT(matches, 1000);
  EXPECT_LT(matches, 19000);
}

}  // namespace
}  // namespace vistrel::db
