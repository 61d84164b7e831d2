// test-label: textedit
// The wide-string line list: splitting and joining its text, update nesting and its events,
// the index check.
#include "shapes/text/sdWidestringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel {
namespace {

// Copies the contents out through GetCount and GetStrings, so a test can compare the split lines
// apart from the text that GetText joins.
std::vector<std::u16string> lines(const TsdWidestringList& l) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < l.GetCount(); ++i) out.push_back(l.GetStrings(i));
  return out;
}

// One table row: the text given to SetText, the lines it must split into, and what GetText must
// then return. The joined text can differ from the input, since a final break is not written back.
struct Split {
  std::u16string text;
  std::vector<std::u16string> lines;
  std::u16string joined;
};

TEST(WidestringList, SplitsAtEveryBreakAndJoinsWithCrLf) {
  // CR, LF and CRLF each count as one break, but LF followed by CR is two, so "a\n\rb" holds an
  // empty middle line. A break at the end closes its line without opening another: "a\r\n" is one
  // line. An empty list and a list of one empty line both join to "", so only the lines column
  // tells them apart.
  const Split table[] = {
      {u"", {}, u""},
      {u"a", {u"a"}, u"a"},
      {u"a\r\n", {u"a"}, u"a"},
      {u"a\rb", {u"a", u"b"}, u"a\r\nb"},
      {u"a\nb", {u"a", u"b"}, u"a\r\nb"},
      {u"a\r\nb", {u"a", u"b"}, u"a\r\nb"},
      {u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb"},
      {u"a\r\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb"},
      {u"\r\n", {u""}, u""},
      {u"\r\n\r\n", {u"", u""}, u"\r\n"},
      {u"a\r\n\r\n", {u"a", u""}, u"a\r\n"},
      {u"\u00e9\u20ac\n\U0001F600", {u"\u00e9\u20ac", u"\U0001F600"}, u"\u00e9\u20ac\r\n\U0001F600"},
  };
  for (const Split& s : table) {
    TsdWidestringList l;
    l.SetText(s.text);
    EXPECT_EQ(lines(l), s.lines) << std::string(s.text.begin(), s.text.end());
    EXPECT_EQ(l.GetText(), s.joined);
  }
}

TEST(WidestringList, UpdatesNestAndFireEachEventOnce) {
  TsdWidestringList l;
  std::string log;
  l.OnChanging = [&](TsdWidestringList* sender) {
    EXPECT_EQ(sender, &l);
    log += '<';
  };
  l.OnChange = [&](TsdWidestringList*) { log += '>'; };

  l.BeginUpdate();
  l.BeginUpdate();
  l.Add(u"a");
  l.SetText(u"b\r\nc");
  l.EndUpdate();
  // One BeginUpdate is still open, so the closing event must wait although Add and SetText have
  // both run.
  EXPECT_EQ(log, "<");
  l.EndUpdate();
  EXPECT_EQ(log, "<>");

  log.clear();
  // SetText replaced "a" with two lines, so the new line lands at index 2.
  EXPECT_EQ(l.Add(u"d"), 2);
  EXPECT_EQ(log, "<>");
  log.clear();
  l.SetText(u"x\ny\nz");  // many lines, one update
  EXPECT_EQ(log, "<>");
  log.clear();
  l.SetStrings(1, u"y");  // unchanged: no update
  EXPECT_EQ(log, "");
  l.SetStrings(1, u"Y");
  EXPECT_EQ(log, "<>");
  EXPECT_EQ(l.GetText(), u"x\r\nY\r\nz");
  log.clear();
  l.Clear();  // no events
  EXPECT_EQ(log, "");
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.GetUpdateCount(), 0);
}

TEST(WidestringList, AssignAndAddStrings) {
  TsdWidestringList source;
  source.SetText(u"one\r\ntwo");
  TsdWidestringList l;
  l.SetText(u"old");
  int changes = 0;
  l.OnChange = [&](TsdWidestringList*) { ++changes; };
  l.Assign(source);
  EXPECT_EQ(lines(l), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(changes, 1);
  l.Assign(std::vector<std::string>{"\u00e4", "b"});
  EXPECT_EQ(lines(l), (std::vector<std::u16string>{u"\u00e4", u"b"}));
  EXPECT_EQ(changes, 2);
  // Assigning a list to itself must keep its two lines; clearing the target before reading the
  // source would lose them.
  l.Assign(l);
  EXPECT_EQ(l.GetCount(), 2);
  // Every added line is an update of its own.
  changes = 0;
  l.AddStrings(source);
  EXPECT_EQ(changes, 2);
  // The list has four lines here, and adding it to itself must stop after those four, giving 8,
  // although it grows meanwhile.
  l.AddStrings(l);
  EXPECT_EQ(l.GetCount(), 8);
}

TEST(WidestringList, IndexOutsideTheListRaises) {
  TsdWidestringList l;
  l.SetText(u"a\nb");
  // Valid indexes are 0 and 1, so -1 and 2 are the nearest values outside.
  for (int32_t index : {-1, 2, 100}) {
    try {
      (void)l.GetStrings(index);
      ADD_FAILURE() << index;
    } catch (const rtl::EListError& e) {
      EXPECT_STREQ(e.what(), "List index out of bounds");
    }
    EXPECT_THROW(l.SetStrings(index, u"x"), rtl::EListError);
  }
  EXPECT_EQ(l.GetText(), u"a\r\nb");
  // A rejected SetStrings must not leave an update open, or later changes would never reach their
  // closing event.
  EXPECT_EQ(l.GetUpdateCount(), 0);
}

}  // namespace
}  // namespace vistrel
