// test-label: textframes
// The text variants' rules without a window: stacking, the Year and Month lists, the text kept
// while texts differ, the curve angle, the wave values with their undo and their bad input, and
// the memo's line height with its undo and its unedited text.
#include "editors/text/TextVariantRules.h"

#include <gtest/gtest.h>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "editors/ShapeFrameRules.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/SysUtils.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

// Each rules class is driven here as an edit panel would drive it, but with plain method calls. A
// test adds named text shapes to the fixture's document, sets their starting values and calls
// bind(), which hands the document to the binding and empties the undo list. The rules object then
// reads the shapes through Refresh(), which returns a view to compare, and writes them through its
// change methods. Results are checked on the shapes themselves and in the undo list, so starting
// values must be set before bind() wherever steps are counted.
struct TVariantFixture : test::TFrameFixture {
  TFrameBinding binding{nullptr};

  template <class T = TdtpPolygonText>
  T* text(const std::string& name, const std::string& value = "Text", float top = 10) {
    // Left, width and height are the same for all texts; only the top varies, which is what the
    // stacking test needs.
    T* shape = add<T>(name, 10, top, 30, 5);
    shape->SetText(rtl::Utf8ToUtf16(value));
    return shape;
  }
  void bind() {
    binding.SetDocument(&doc);
    // Cleared after the shapes are built, so that steps() and GetUndoCount() count only what the
    // rules record.
    clearUndo();
  }
  // Nothing is left open: one end call more than the begins complains.
  void expectBalanced() {
    // An update or undo left open by the rules would be closed by the matching end call, which
    // then would not throw. Both calls must complain, hence exactly two caught asserts.
    rtl::TSafeAssertCatcher catcher;
    EXPECT_THROW(doc.EndUpdate(), EVistrelError);
    EXPECT_THROW(doc.EndUndo(), EVistrelError);
    EXPECT_EQ(catcher.Count(), 2);
  }
};

TEST(PolygonTextRules, StackingPutsEachTextBelowTheOneAboveInOneUndoStep) {
  TVariantFixture f;
  TdtpShape* t30 = f.text("A", "a", 30);
  TdtpShape* t10 = f.text("B", "b", 10);
  TdtpShape* t20 = f.text("C", "c", 20);
  // Fixed after the texts are set, so the expected tops can be worked out from a height of 5. The
  // shapes were added out of order, which shows that stacking goes by top and not by order of
  // adding.
  for (TdtpShape* shape : {t30, t10, t20}) shape->SetDocHeight(5);
  f.bind();
  TPolygonTextRules rules(f.binding);
  EXPECT_TRUE(rules.Refresh().GapVisible);
  // The topmost text stays at 10. The next goes to 10 + 5 + 1.5 = 16.5 and the last to 16.5 + 5 +
  // 1.5 = 23.
  rules.GapChanged(1.5);
  EXPECT_FLOAT_EQ(t10->GetDocTop(), 10);
  EXPECT_FLOAT_EQ(t20->GetDocTop(), 16.5f);
  EXPECT_FLOAT_EQ(t30->GetDocTop(), 23);
  EXPECT_EQ(f.steps(), 1);
  f.doc.Undo();
  EXPECT_FLOAT_EQ(t30->GetDocTop(), 30);
  EXPECT_FLOAT_EQ(t20->GetDocTop(), 20);
}

TEST(PolygonTextRules, TheGapShowsOnlyForTwoPlainPolygonTextsOrMore) {
  struct TCase {
    const char* what;
    bool twoPlain, curved, projective;
    bool visible;
  };
  // Two plain texts are not enough when a text of another kind is with them: one curved or
  // projective text hides the gap.
  for (const TCase& c : {TCase{"one text", false, false, false, false}, TCase{"two texts", true, false, false, true},
                         TCase{"a curved text among them", true, true, false, false},
                         TCase{"a projective text among them", true, false, true, false}}) {
    SCOPED_TRACE(c.what);
    TVariantFixture f;
    f.text("A");
    if (c.twoPlain) f.text("B");
    if (c.curved) f.text<TdtpCurvedText>("C");
    if (c.projective) f.text<TdtpProjectiveText>("P");
    f.bind();
    EXPECT_EQ(TPolygonTextRules(f.binding).Refresh().GapVisible, c.visible);
  }
}

TEST(PolygonTextRules, MonthShowsItsTagAndAChoiceSetsTagAndName) {
  TVariantFixture f;
  // The text "April" is none of the names given below, so the index 3 can only come from the tag.
  auto* month = f.text("Month", "April");
  month->SetTag(3);
  f.bind();
  TPolygonTextRules rules(f.binding);
  rules.SetMonthNames({"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec", "sierpień", "wrzesień",
                       "październik", "listopad", "grudzień"});
  TPolygonTextView view = rules.Refresh();
  EXPECT_TRUE(view.MonthVisible);
  EXPECT_FALSE(view.YearVisible);
  EXPECT_EQ(view.MonthIndex, 3);
  // The index is written to the tag and its name to the text, together in one undo step.
  rules.MonthChosen(0);
  EXPECT_EQ(month->GetTag(), 0);
  EXPECT_EQ(rtl::Utf16ToUtf8(month->GetText()), "styczeń");
  EXPECT_EQ(f.steps(), 1);
  // A tag past the months selects none.
  month->SetTag(12);
  EXPECT_EQ(rules.Refresh().MonthIndex, -1);
}

TEST(PolygonTextRules, YearSelectsItsTextAmongTheCenturysYears) {
  struct TCase {
    const char* text;
    int32_t index;
  };
  // The index is the year less 2000, from 0 to 99. "1999" lies just before the list and an empty
  // text is no year, so both give -1.
  for (const TCase& c : {TCase{"1999", -1}, TCase{"2000", 0}, TCase{"2024", 24}, TCase{"2099", 99}, TCase{"", -1}}) {
    SCOPED_TRACE(c.text);
    TVariantFixture f;
    f.text("Year", c.text);
    f.bind();
    TPolygonTextRules rules(f.binding);
    const TPolygonTextView view = rules.Refresh();
    EXPECT_TRUE(view.YearVisible);
    EXPECT_EQ(view.YearIndex, c.index);
  }
  TVariantFixture f;
  auto* year = f.text("Year", "1999");
  f.bind();
  TPolygonTextRules rules(f.binding);
  rules.Refresh();
  // Index 5 writes 2000 + 5, replacing a text that selected nothing in the list.
  rules.YearChosen(5);
  EXPECT_EQ(rtl::Utf16ToUtf8(year->GetText()), "2005");
}

TEST(PolygonTextRules, DifferingTextsAreNeitherShownNorOverwritten) {
  TVariantFixture f;
  auto* a = f.text("A", "one");
  auto* b = f.text<TdtpWavyText>("B", "two");
  f.bind();
  TPolygonTextRules rules(f.binding);
  TPolygonTextView view = rules.Refresh();
  EXPECT_FALSE(view.TextEnabled);
  EXPECT_TRUE(view.Text.empty());
  // The edit is empty because the texts differ, not because the user cleared it. Writing that
  // empty text back would wipe both shapes.
  rules.TextChanged(u"");
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "one");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "two");
  // With B no longer selected, only A's text counts. The document is set again before the refresh,
  // so the binding starts from the new selection.
  b->SetSelected(false);
  f.binding.SetDocument(&f.doc);
  view = rules.Refresh();
  EXPECT_TRUE(view.TextEnabled);
  EXPECT_EQ(rtl::Utf16ToUtf8(view.Text), "one");
  // 0x61 is the code of "a", so the symbol is appended to the shown text as one character.
  rules.TextChanged(view.Text + TPolygonTextRules::SymbolText(0x61));
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "onea");
}

TEST(CurvedTextRules, TheTrackBarRoundsTheAngleAndTheEditShowsItWhole) {
  TVariantFixture f;
  auto* curved = f.text<TdtpCurvedText>("C");
  curved->SetCurveAngle(45.6f);
  curved->SetTransformMethod(tmGlyphs);
  f.bind();
  TCurvedTextRules rules(f.binding);
  TCurvedTextView view = rules.Refresh();
  EXPECT_EQ(view.TrackPosition, 46);
  EXPECT_EQ(view.AngleText, "45.6");
  EXPECT_FALSE(view.Perspective);
  // Typing holds until Enter; beyond the range the edit shows its end.
  EXPECT_EQ(rules.AngleKeyDown('2', 200.0), std::nullopt);
  EXPECT_EQ(rules.AngleChanged(200.0), std::nullopt);
  EXPECT_FLOAT_EQ(curved->GetCurveAngle(), 45.6f);
  // Enter writes the angle: 200 is limited to 179, and the same value is returned for the edit to
  // show.
  EXPECT_EQ(rules.AngleKeyDown(kKeyEnter, 200.0), 179.0);
  EXPECT_FLOAT_EQ(curved->GetCurveAngle(), 179);
  // The step starts from the value passed in, not from the shape's 179: 30 one down is 29, written
  // at once without Enter.
  EXPECT_EQ(rules.AngleSpin(30.0, false), 29.0);
  EXPECT_FLOAT_EQ(curved->GetCurveAngle(), 29);
  rules.PerspectiveClicked(true);
  EXPECT_EQ(curved->GetTransformMethod(), tmPoints);
  rules.TrackChanged(-10);
  EXPECT_FLOAT_EQ(curved->GetCurveAngle(), -10);
}

TEST(WavyTextRules, ValuesShowRoundedToTheUpDownsRangeAndWriteWithOneUndo) {
  TVariantFixture f;
  auto* wavy = f.text<TdtpWavyText>("W");
  // 150 is above the range, so the view shows 100 while the shape keeps 150. The 2.5 below shows
  // as 2: a half is not rounded up here.
  wavy->GetWaveX().SetWaveLength(150);
  wavy->GetWaveY().SetAmplitude(2.5f);
  f.bind();
  TWavyTextRules rules(f.binding);
  const TWavyTextView view = rules.Refresh();
  EXPECT_EQ(view.Positions[static_cast<size_t>(TWaveEdit::weXLen)], 100);
  EXPECT_EQ(view.Positions[static_cast<size_t>(TWaveEdit::weYAmp)], 2);
  // The typed 100 equals what the view already showed, yet it is written, because the shape still
  // holds 150.
  EXPECT_EQ(rules.EditExit(TWaveEdit::weXLen, "100", '.'), TWaveWrite::wwWritten);
  EXPECT_FLOAT_EQ(wavy->GetWaveX().GetWaveLength(), 100);
  // The decimal sign comes from the caller, so "4,5" with a comma reads as 4.5.
  EXPECT_EQ(rules.EditExit(TWaveEdit::weXAmp, "4,5", ','), TWaveWrite::wwWritten);
  EXPECT_FLOAT_EQ(wavy->GetWaveX().GetAmplitude(), 4.5f);
  EXPECT_EQ(f.steps(), 2);
  // The steps come back last first: the amplitude returns to 0, then the length to 150. One redo
  // brings back only the older step, the length of 100.
  f.doc.Undo();
  EXPECT_FLOAT_EQ(wavy->GetWaveX().GetAmplitude(), 0);
  f.doc.Undo();
  EXPECT_FLOAT_EQ(wavy->GetWaveX().GetWaveLength(), 150);
  f.doc.Redo();
  EXPECT_FLOAT_EQ(wavy->GetWaveX().GetWaveLength(), 100);
}

TEST(WavyTextRules, ATextReadFromItsElementRecordsNoUndo) {
  TVariantFixture f;
  auto* wavy = f.text<TdtpWavyText>("W");
  wavy->GetWaveX().SetAmplitude(3);
  wavy->SetLineHeight(1.4f);
  std::unique_ptr<xml::TNativeXml> xml = NewXmlDocument("shape");
  wavy->SaveToXml(xml->GetRoot());
  auto* copy = f.text<TdtpWavyText>("Copy");
  // Adding the copy must not count, so the list is emptied just before the load. The load sets a
  // wave value and the line height, and neither may record a step.
  f.clearUndo();
  copy->LoadFromXml(xml->GetRoot());
  EXPECT_FLOAT_EQ(copy->GetWaveX().GetAmplitude(), 3);
  EXPECT_FLOAT_EQ(copy->GetLineHeight(), 1.4f);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
}

TEST(WavyTextRules, TextThatIsNoNumberWritesNothingAndLeavesNothingOpen) {
  struct TCase {
    const char* text;
    char point;
    TWaveWrite result;
  };
  // Blanks count as empty. Only the given decimal sign is taken, so "2.5" fails where a comma is
  // expected, and an exponent as in "1e5" is refused too.
  for (const TCase& c : {TCase{"", '.', TWaveWrite::wwEmpty}, TCase{"   ", '.', TWaveWrite::wwEmpty},
                         TCase{"abc", '.', TWaveWrite::wwNotANumber}, TCase{"2.5", ',', TWaveWrite::wwNotANumber},
                         TCase{"1,2,3", ',', TWaveWrite::wwNotANumber}, TCase{"-", '.', TWaveWrite::wwNotANumber},
                         TCase{"1e5", '.', TWaveWrite::wwNotANumber}}) {
    SCOPED_TRACE(c.text);
    TVariantFixture f;
    auto* wavy = f.text<TdtpWavyText>("W");
    // A starting value other than 0 shows the difference between leaving the shift alone and
    // writing a failed reading as 0.
    wavy->GetWaveY().SetWaveShift(7);
    f.bind();
    TWavyTextRules rules(f.binding);
    EXPECT_EQ(rules.EditExit(TWaveEdit::weYOfs, c.text, c.point), c.result);
    EXPECT_FLOAT_EQ(wavy->GetWaveY().GetWaveShift(), 7);
    EXPECT_EQ(f.doc.GetUndoCount(), 0);
    f.expectBalanced();
  }
}

TEST(MemoRules, LineHeightIsOnePlusATenthWithOneUndo) {
  struct TCase {
    double typed;
    float lineHeight;
    std::optional<double> shows;
  };
  // The line height is 1 + typed / 10, with typed held to -3..10: 5 gives 1.5, while 14 becomes 10
  // and gives 2.0. The last column is the value the edit must show instead, empty when the typed
  // one stands.
  for (const TCase& c : {TCase{-3, 0.7f, std::nullopt}, TCase{10, 2.0f, std::nullopt}, TCase{5, 1.5f, std::nullopt},
                         TCase{14, 2.0f, 10.0}, TCase{-8, 0.7f, -3.0}}) {
    SCOPED_TRACE(c.typed);
    TVariantFixture f;
    auto* memo = f.text<TdtpPolygonMemo>("M", "one\r\ntwo");
    // A second memo of another class checks that one change reaches both kinds and still makes a
    // single undo step.
    auto* other = f.text<TdtpMemoShape>("N", "one\r\ntwo");
    // Set to a value of its own to prove that neither the change nor its undo touches the word
    // spacing.
    memo->SetWordSpacing(0.3f);
    f.bind();
    TMemoRules rules(f.binding);
    EXPECT_EQ(rules.Refresh().LineHeight, 0.0);
    EXPECT_EQ(rules.LineHeightChanged(c.typed), c.shows);
    EXPECT_FLOAT_EQ(memo->GetLineHeight(), c.lineHeight);
    EXPECT_FLOAT_EQ(other->GetLineHeight(), c.lineHeight);
    EXPECT_FLOAT_EQ(memo->GetWordSpacing(), 0.3f);
    EXPECT_EQ(f.steps(), 1);
    f.doc.Undo();
    EXPECT_FLOAT_EQ(memo->GetLineHeight(), 1);
    EXPECT_FLOAT_EQ(other->GetLineHeight(), 1);
    EXPECT_FLOAT_EQ(memo->GetWordSpacing(), 0.3f);
  }
}

TEST(MemoRules, DifferingMemosShowTheLastDifferingTextAndAnUneditedExitWritesNothing) {
  TVariantFixture f;
  auto* a = f.text<TdtpPolygonMemo>("A", "first\r\nmemo");
  auto* b = f.text<TdtpPolygonMemo>("B", "second");
  f.bind();
  TMemoRules rules(f.binding);
  TMemoView view = rules.Refresh();
  EXPECT_EQ(rtl::Utf16ToUtf8(view.Text), "second");
  // No TextEdited() came before, so this exit is ignored. Otherwise the shown "second" would
  // overwrite the first memo's text.
  rules.TextExit(view.Text);
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "first\r\nmemo");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "second");
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  // Marks the text as edited, which lets the next TextExit() write it to the memos.
  rules.TextEdited();
  rules.TextExit(u"same\r\ntext");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "same\r\ntext");
  rules.WordWrapClicked(true);
  EXPECT_TRUE(a->GetWordWrap());
  EXPECT_TRUE(a->GetAutoSize());
  // The alignment travels as an index: 2 is written as taCenter and read back as 2 by the refresh
  // below.
  rules.AlignmentChanged(2);
  EXPECT_EQ(b->GetAlignment(), taCenter);
  view = rules.Refresh();
  EXPECT_EQ(rtl::Utf16ToUtf8(view.Text), "same\r\ntext");
  EXPECT_TRUE(view.WordWrap);
  EXPECT_EQ(view.Alignment, 2);
}

}  // namespace
}  // namespace vistrel::editors
