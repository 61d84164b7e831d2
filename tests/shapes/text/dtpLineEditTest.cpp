// test-label: textedit
// The window-less editor model: key strokes, Shift selection, the clipboard keys, the maximum
// length and letter case, as tables of strokes from a starting state.
#include "shapes/text/dtpLineEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Clipbrd.h"

namespace vistrel {
namespace {

// Feeds strokes to a TdtpLineEdit through ProcessKeyDown and ProcessKeyPress, then compares the
// text, caret and selection it ends with. The table cases each build a fresh editor and share only
// the clipboard, which the parameterised test sets before it plays the strokes. The separate tests
// at the end keep one editor through a chain of calls, so each expectation, above all the running
// count of notifications, depends on the steps before it.
constexpr vcl::TKey kBack = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39,
                    kDown = 40, kDelete = 46;

// One stroke: a key down (with Shift when shift is set) or, with key 0, a typed character.
struct Stroke {
  vcl::TKey key = 0;
  char16_t ch = 0;
  bool shift = false;
};
Stroke down(vcl::TKey k) { return Stroke{k, 0, false}; }
Stroke shifted(vcl::TKey k) { return Stroke{k, 0, true}; }
// Key 0 is what sends a stroke to ProcessKeyPress, so the clipboard keys are written this way too,
// as control codes: 3 copies, 22 pastes and 24 cuts.
Stroke typed(char16_t c) { return Stroke{0, c, false}; }

struct Case {
  const char* name;
  std::u16string text;
  // The caret is given apart from the selection, so a case can put it at either end of the
  // selected range.
  int32_t caret, selStart, selLength;
  std::vector<Stroke> strokes;
  std::u16string wantText;
  int32_t wantCaret, wantSelStart, wantSelLength;
  TEditCharCase charCase = TEditCharCase::ecNormal;
  std::string clipboard = "";
};

void play(TdtpLineEdit& e, const std::vector<Stroke>& strokes) {
  // Each stroke is copied, so the editor is handed a modifiable key or character while the table
  // stays constant.
  for (Stroke s : strokes) {
    if (s.key) {
      e.ProcessKeyDown(s.key, s.shift ? vcl::ssShift : 0);
    } else {
      e.ProcessKeyPress(s.ch);
    }
  }
}

class LineEditKeys : public ::testing::TestWithParam<Case> {};

TEST_P(LineEditKeys, EndsInTheExpectedState) {
  const Case& c = GetParam();
  // Set even for cases that name no clipboard text, so nothing copied by an earlier case can leak
  // into this one.
  vcl::Clipboard().SetAsText(c.clipboard);
  TdtpLineEdit e;
  // The text goes first because a new text clears the selection and moves the caret to its end,
  // which would undo the three setters below.
  e.SetText(c.text);
  e.SetCaretIndex(c.caret);
  e.SetSelStart(c.selStart);
  e.SetSelLength(c.selLength);
  e.SetCharCase(c.charCase);
  play(e, c.strokes);
  EXPECT_EQ(e.GetText(), c.wantText);
  EXPECT_EQ(e.GetCaretIndex(), c.wantCaret);
  EXPECT_EQ(e.GetSelStart(), c.wantSelStart);
  EXPECT_EQ(e.GetSelLength(), c.wantSelLength);
}

// Wherever a stroke drops the selection, the expected start is 0, not the caret. Shift selection
// grows from the caret's first position: from 2, three steps right select 2 to 5, three steps left
// empty the range again, and the fourth leaves the caret at 1 with start 1 and length 1. Pasting
// over a selection counts from its start: bcd goes, the caret falls from 4 to 1, and four pasted
// characters take it to 5.
const Case kCases[] = {
    {"BackspaceTakesCrLfTogether", u"ab\r\ncd", 4, 0, 0, {down(kBack)}, u"abcd", 2, 0, 0},
    {"BackspaceAtStartDeletesNothing", u"ab", 0, 0, 0, {down(kBack)}, u"ab", 0, 0, 0},
    {"BackspaceOneCharacter", u"abc", 2, 0, 0, {down(kBack)}, u"ac", 1, 0, 0},
    {"DeleteAfterCaret", u"abc", 1, 0, 0, {down(kDelete)}, u"ac", 1, 0, 0},
    {"DeleteAtEndDeletesNothing", u"abc", 3, 0, 0, {down(kDelete)}, u"abc", 3, 0, 0},
    {"BackspaceOverSelection", u"abcdef", 4, 1, 3, {down(kBack)}, u"aef", 1, 0, 0},
    {"DeleteOverSelection", u"abcdef", 1, 1, 3, {down(kDelete)}, u"aef", 1, 0, 0},
    {"EnterBreaksTheLine", u"ab", 1, 0, 0, {down(kEnter)}, u"a\r\nb", 3, 0, 0},
    {"ShiftRightThreeThenShiftLeftFour",
     u"abcdefgh",
     2,
     0,
     0,
     {shifted(kRight), shifted(kRight), shifted(kRight), shifted(kLeft), shifted(kLeft), shifted(kLeft),
      shifted(kLeft)},
     u"abcdefgh",
     1,
     1,
     1},
    {"ShiftRightThree", u"abcdefgh", 2, 0, 0, {shifted(kRight), shifted(kRight), shifted(kRight)}, u"abcdefgh", 5, 2, 3},
    {"ShiftHomeSelectsToTheStart", u"abcd", 3, 0, 0, {shifted(kHome)}, u"abcd", 0, 0, 3},
    {"ShiftEndSelectsToTheEnd", u"abcd", 1, 0, 0, {shifted(kEnd)}, u"abcd", 4, 1, 3},
    {"ArrowWithoutShiftClearsSelection", u"abcd", 3, 1, 2, {down(kLeft)}, u"abcd", 2, 0, 0},
    {"LeftStopsAtTheStart", u"ab", 0, 0, 0, {down(kLeft), down(kUp)}, u"ab", 0, 0, 0},
    {"RightStopsAtTheEnd", u"ab", 2, 0, 0, {down(kRight), down(kDown)}, u"ab", 2, 0, 0},
    {"HomeAndEnd", u"abc", 1, 0, 0, {down(kEnd)}, u"abc", 3, 0, 0},
    {"OtherKeysChangeNothing", u"abc", 1, 1, 1, {down(65), down(16)}, u"abc", 1, 1, 1},
    {"TypingInserts", u"ac", 1, 0, 0, {typed(u'b')}, u"abc", 2, 0, 0},
    {"TypingReplacesSelection", u"abcd", 3, 1, 2, {typed(u'x')}, u"axd", 2, 0, 0},
    {"ControlCharactersTypeNothing", u"ab", 1, 0, 0, {typed(1), typed(8), typed(13), typed(27)}, u"ab", 1, 0, 0},
    {"UpperCaseTyping", u"", 0, 0, 0, {typed(u'a'), typed(u'\u00e4')}, u"A\u00c4", 2, 0, 0, TEditCharCase::ecUpperCase},
    {"LowerCaseTyping", u"", 0, 0, 0, {typed(u'Q')}, u"q", 1, 0, 0, TEditCharCase::ecLowerCase},
    {"PasteAtCaret", u"ad", 1, 0, 0, {typed(22)}, u"abcd", 3, 0, 0, TEditCharCase::ecNormal, "bc"},
    {"PasteOverSelectionUpperCased",
     u"abcdef",
     4,
     1,
     3,
     {typed(22)},
     u"aXYZ\u00c9ef",
     5,
     0,
     0,
     TEditCharCase::ecUpperCase,
     "xyz\u00e9"},
    {"PasteOfThisPlatformsLineBreak", u"", 0, 0, 0, {typed(22)}, u"a\nb", 3, 0, 0, TEditCharCase::ecNormal, "a\nb"},
    // The caret at the selection's start stays there; at its end it moves back to the start.
    {"CutWithCaretAtSelectionStart", u"abcdef", 1, 1, 3, {typed(24)}, u"aef", 1, 0, 0},
    {"CutWithCaretAtSelectionEnd", u"abcdef", 4, 1, 3, {typed(24)}, u"aef", 1, 0, 0},
    {"CutWithoutSelection", u"abc", 2, 0, 0, {typed(24)}, u"abc", 2, 0, 0},
    {"CopyChangesNothing", u"abc", 2, 0, 2, {typed(3)}, u"abc", 2, 0, 2},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineEditKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LineEdit, ClipboardKeysCarryTheSelection) {
  TdtpLineEdit e;
  e.SetText(u"h\u00e9llo w");
  e.SetSelStart(1);
  e.SetSelLength(4);
  char16_t key = 3;
  e.ProcessKeyPress(key);
  EXPECT_EQ(vcl::Clipboard().GetAsText(), "\u00e9llo");
  // Copying left the selection in place, so the cut takes the same four characters.
  key = 24;
  e.ProcessKeyPress(key);
  EXPECT_EQ(e.GetText(), u"h w");
  EXPECT_EQ(vcl::Clipboard().GetAsText(), "\u00e9llo");
  // Ctrl+C without a selection leaves an empty text on the clipboard.
  key = 3;
  // The cut emptied the selection, so this copy overwrites the earlier clipboard text instead of
  // keeping it.
  e.ProcessKeyPress(key);
  EXPECT_TRUE(vcl::Clipboard().HasText());
  EXPECT_EQ(vcl::Clipboard().GetAsText(), "");
}

TEST(LineEdit, MaxTextLengthClampsTextAndCaret) {
  TdtpLineEdit e;
  e.SetText(u"abcdefgh");
  ASSERT_EQ(e.GetCaretIndex(), 8);
  e.SetSelStart(3);
  e.SetSelLength(5);
  int changes = 0;
  // Attached after the setup, so the count covers only what the limit causes.
  e.OnChanged = [&](TdtpLineEdit*) { ++changes; };
  // The selection ran from 3 to 8. With the text cut at 5 its start stays and its length shrinks
  // to 2, and text, caret and selection together raise one notification.
  e.SetMaxTextLength(5);
  EXPECT_EQ(e.GetText(), u"abcde");
  EXPECT_EQ(e.GetCaretIndex(), 5);
  EXPECT_EQ(e.GetSelStart(), 3);
  EXPECT_EQ(e.GetSelLength(), 2);
  EXPECT_EQ(changes, 1);
  e.SetMaxTextLength(5);
  EXPECT_EQ(changes, 1);
  // Typing at the limit is cut away again.
  e.UnSelectAll();
  // The selection had to be dropped first: with de still selected, x would replace both and give
  // abcx, which fits the limit.
  char16_t key = u'x';
  e.ProcessKeyPress(key);
  EXPECT_EQ(e.GetText(), u"abcde");
  EXPECT_EQ(e.GetCaretIndex(), 5);
  // A limit of 0 means no limit, so the same key now adds a sixth character.
  e.SetMaxTextLength(0);
  e.ProcessKeyPress(key);
  EXPECT_EQ(e.GetText(), u"abcdex");
}

TEST(LineEdit, NotificationsAndSetters) {
  TdtpLineEdit e;
  EXPECT_EQ(e.GetMaxTextLength(), 0);
  int changes = 0;
  e.OnChanged = [&](TdtpLineEdit* sender) {
    EXPECT_EQ(sender, &e);
    ++changes;
  };
  e.SetText(u"abc");
  EXPECT_EQ(changes, 1);
  e.SetText(u"abc");  // the same text still notifies
  EXPECT_EQ(changes, 2);
  e.SetCaretIndex(3);  // unchanged
  EXPECT_EQ(changes, 2);
  // The setter does not clamp to the three characters; SelectAll below brings the caret back to
  // the end of the text.
  e.SetCaretIndex(7);  // stored as given
  EXPECT_EQ(e.GetCaretIndex(), 7);
  EXPECT_EQ(changes, 3);
  e.SelectAll();
  EXPECT_EQ(e.GetCaretIndex(), 3);
  EXPECT_EQ(e.GetSelStart(), 0);
  EXPECT_EQ(e.GetSelLength(), 3);
  EXPECT_EQ(changes, 4);
  e.UnSelectAll();
  EXPECT_EQ(e.GetSelLength(), 0);
  EXPECT_EQ(changes, 5);
  // With nothing selected there is nothing to clear, so the count stays at 5.
  e.UnSelectAll();
  EXPECT_EQ(changes, 5);
  // A different text clears the selection and puts the caret after it.
  e.SelectAll();
  e.SetText(u"xy");
  EXPECT_EQ(e.GetCaretIndex(), 2);
  EXPECT_EQ(e.GetSelLength(), 0);
  // An unhandled key does not notify; a typed control character does.
  changes = 0;
  vcl::TKey k = 65;
  e.ProcessKeyDown(k, 0);
  EXPECT_EQ(changes, 0);
  char16_t c = 1;
  // The character is not inserted, yet the key press still counts as a change.
  e.ProcessKeyPress(c);
  EXPECT_EQ(changes, 1);
}

TEST(LineEdit, CaretEventDecidesNavigation) {
  TdtpLineEdit e;
  e.SetText(u"abcdef");
  e.SetCaretIndex(2);
  std::vector<std::pair<int32_t, vcl::TKey>> asked;
  // The handler receives the caret before the move and the key, and its result becomes the new
  // caret.
  e.OnCaretPosition = [&](TdtpLineEdit*, int32_t pos, vcl::TKey key) {
    asked.emplace_back(pos, key);
    return 5;
  };
  vcl::TKey k = kUp;
  // With Shift held, the range from the old caret 2 to the returned 5 is selected, giving start 2
  // and length 3.
  e.ProcessKeyDown(k, vcl::ssShift);
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, vcl::TKey>>{{2, kUp}}));
  EXPECT_EQ(e.GetCaretIndex(), 5);
  EXPECT_EQ(e.GetSelStart(), 2);
  EXPECT_EQ(e.GetSelLength(), 3);
}

}  // namespace
}  // namespace vistrel
