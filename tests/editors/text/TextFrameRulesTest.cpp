// test-label: textframes
// The text frame's rules without a window: the new-text style, the clamped size, the style bits
// each shape keeps, alignment, outline, the font shown for differing texts, the contact fields
// through a fake contacts panel, and the text written only after a real edit.
#include "editors/text/TextFrameRules.h"

#include <gtest/gtest.h>

#include <map>

#include "editors/ShapeFrameRules.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "platform/rtl/SysUtils.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

// A connected contacts panel whose field edits hold "field <n>" at a rectangle of their own.
class TFakeContacts : public IContactsPanel {
 public:
  // Tests clear this before binding to act as a program without a contacts panel.
  bool connected = true;
  // Keeps the rectangle of the latest Highlight call, so a test can compare it with FieldRect.
  gr32::TRect highlighted;
  bool Connected() const override { return connected; }
  // The text carries the field number, so a text filled from the wrong field is recognised by its
  // content.
  std::string FieldText(int32_t number) const override { return "field " + std::to_string(number); }
  // The left edge depends on the number, which keeps the rectangles distinguishable: field 12
  // gives 120 to 200 across. Each one is 80 wide and 21 high.
  gr32::TRect FieldRect(int32_t number) const override { return {10 * number, 100, 10 * number + 80, 121}; }
  void Highlight(const gr32::TRect& rect) override { highlighted = rect; }
};

// Document, contacts panel and rules for one test. The rules are built from the binding and the
// contacts, and members are initialised in the order of declaration, so rules has to stay last.
struct TTextFixture : test::TFrameFixture {
  TFakeContacts contacts;
  TFrameBinding binding{nullptr};
  TTextFrameRules rules{binding, contacts};

  template <class T = TdtpTextShape>
  T* text(const std::string& name, const std::string& value = "Text") {
    T* shape = add<T>(name);
    shape->SetText(rtl::Utf8ToUtf16(value));
    return shape;
  }
  // Call this once the shapes are set up: it clears the undo list after attaching the document, so
  // the counts in the tests cover the actions under test and not the preparation. A later change
  // of selection is followed by another SetDocument.
  void bind() {
    binding.SetDocument(&doc);
    clearUndo();
  }
};

// The style for new texts is shared state that outlives a single shape: the size and font tests
// below change it through the rules. This test expects the starting values, so nothing in the same
// process may have changed them before it runs.
TEST(TextFrameRules, AFreshRunGivesNewTextsTahomaAtEightPoints) {
  TdtpTextShape shape;
  ApplyNewTextStyle(&shape);
  EXPECT_EQ(shape.GetFontName(), "Tahoma");
  EXPECT_FLOAT_EQ(shape.GetFontHeightPts(), 8.0f);
  // A null shape is accepted and ignored.
  ApplyNewTextStyle(nullptr);
  TdtpPolygonMemo memo;
  ApplyNewMemoStyle(&memo);
  EXPECT_EQ(memo.GetFontName(), "Tahoma");
}

TEST(TextFrameRules, TheSizeIsHeldToItsRangeForTheTextsAndTheNextNewOne) {
  struct TCase {
    // The number typed, the size the shapes must end up with, and the number the edit must be
    // changed to. The last is empty when the typed number stands, as with 12.5; 300 comes back as
    // 250 and 0.5 as 1.
    double typed;
    float written;
    std::optional<double> shows;
  };
  for (const TCase& c : {TCase{300, 250, 250.0}, TCase{0.5, 1, 1.0}, TCase{12.5, 12.5f, std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    TTextFixture f;
    auto* a = f.text("A");
    auto* b = f.text<TdtpPolygonText>("B");
    f.bind();
    // Typing holds the write until Enter.
    EXPECT_EQ(f.rules.EditKeyDown(TTextEdit::teFontHeight, '3', c.typed), std::nullopt);
    EXPECT_EQ(f.rules.EditChanged(TTextEdit::teFontHeight, c.typed), std::nullopt);
    // Neither the key nor the change notice has reached the shape yet. Enter does the write.
    EXPECT_NE(a->GetFontHeightPts(), c.written);
    EXPECT_EQ(f.rules.EditKeyDown(TTextEdit::teFontHeight, kKeyEnter, c.typed), c.shows);
    EXPECT_NEAR(a->GetFontHeightPts(), c.written, 1e-4);
    EXPECT_NEAR(b->GetFontHeightPts(), c.written, 1e-4);
    // Both texts change in one undo step, so a single undo takes the whole entry back.
    EXPECT_EQ(f.steps(), 1);
    // This shape was never in the document. It gets the size through the new-text style, which
    // shows that the held value is remembered and not the typed one.
    TdtpTextShape next;
    ApplyNewTextStyle(&next);
    EXPECT_NEAR(next.GetFontHeightPts(), c.written, 1e-4);
  }
}

TEST(TextFrameRules, TextThatIsNoNumberWritesNothing) {
  TTextFixture f;
  auto* a = f.text("A");
  // Values are set explicitly so that a write caused by the unreadable text would show up as a
  // change. The undo count also rules out a step that changes nothing.
  a->SetFontHeightPts(10);
  a->SetCharacterSpacing(0.5f);
  f.bind();
  for (TTextEdit edit : {TTextEdit::teFontHeight, TTextEdit::teOutlineWidth, TTextEdit::teSpacing})
    EXPECT_EQ(f.rules.EditKeyDown(edit, kKeyEnter, ParseDecimalText("Hello, world")), std::nullopt);
  EXPECT_FLOAT_EQ(a->GetFontHeightPts(), 10);
  EXPECT_FLOAT_EQ(a->GetCharacterSpacing(), 0.5f);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
}

TEST(TextFrameRules, OutlineWidthAndSpacingAreHeldToTheirRanges) {
  TTextFixture f;
  auto* a = f.text("A");
  f.bind();
  // No key was pressed first, so EditChanged writes at once. The returned number is the held one
  // that the edit has to show: 4 becomes 3, and for the spacing 7 becomes 5 and -2 becomes -1.
  EXPECT_EQ(f.rules.EditChanged(TTextEdit::teOutlineWidth, 4.0), 3.0);
  EXPECT_FLOAT_EQ(a->GetFontOutlineWidth(), 3);
  EXPECT_EQ(f.rules.EditChanged(TTextEdit::teSpacing, 7.0), 5.0);
  EXPECT_FLOAT_EQ(a->GetCharacterSpacing(), 5);
  EXPECT_EQ(f.rules.EditChanged(TTextEdit::teSpacing, -2.0), -1.0);
  // A spin step adds the edit's increment.
  EXPECT_EQ(f.rules.Spin(TTextEdit::teSpacing, 0.1, true), 0.15);
  // The step starts from the number passed in, 0.1 plus 0.05, and not from the -1 the shape held.
  EXPECT_FLOAT_EQ(a->GetCharacterSpacing(), 0.15f);
}

TEST(TextFrameRules, ChoosingAFontMakesTheNextTextUseItAtTheLastSize) {
  TTextFixture f;
  auto* a = f.text("A");
  auto* b = f.text<TdtpCurvedText>("B");
  f.bind();
  // The size is entered before the font is chosen, so the check at the end shows that choosing a
  // font leaves the remembered size alone.
  f.rules.EditKeyDown(TTextEdit::teFontHeight, kKeyEnter, 14.0);
  f.rules.FontNameChanged("Arial");
  EXPECT_EQ(a->GetFontName(), "Arial");
  EXPECT_EQ(b->GetFontName(), "Arial");
  // A third text class, to show that the remembered style is shared by the classes and not kept
  // for each.
  TdtpWavyText next;
  ApplyNewTextStyle(&next);
  EXPECT_EQ(next.GetFontName(), "Arial");
  EXPECT_FLOAT_EQ(next.GetFontHeightPts(), 14);
}

TEST(TextFrameRules, TheFirstTextDecidesTheStyleButtonAndEachKeepsItsOtherBits) {
  TTextFixture f;
  auto* first = f.text("First");
  first->SetFontStyle(cTextBold | cTextItalic);
  auto* plain = f.text("Plain");
  // A shape that is no text sits among the texts, and the style clicks have to pass over it.
  auto* rect = f.add("Rect");
  // The focused text is the one the buttons reflect, here bold and italic, although the other text
  // has neither.
  f.doc.SetFocusedShape(first);
  f.bind();
  const TTextFrameView view = f.rules.Refresh();
  EXPECT_TRUE(view.Bold);
  EXPECT_TRUE(view.Italic);
  EXPECT_FALSE(view.Underline);
  // StyleClicked takes the state the button showed and returns the new one. Bold was on, so the
  // bit is cleared in both texts while the italic of the first stays.
  EXPECT_FALSE(f.rules.StyleClicked(cTextBold, view.Bold));
  EXPECT_EQ(first->GetFontStyle(), cTextItalic);
  EXPECT_EQ(plain->GetFontStyle(), 0u);
  EXPECT_TRUE(f.rules.StyleClicked(cTextUnderline, view.Underline));
  // The bit is added to each text's own style instead of copying the first text's style to all:
  // the plain text ends up underlined but not italic.
  EXPECT_EQ(first->GetFontStyle(), cTextItalic | cTextUnderline);
  EXPECT_EQ(plain->GetFontStyle(), cTextUnderline);
  EXPECT_EQ(f.steps(), 2);
  (void)rect;
}

TEST(TextFrameRules, AlignmentButtonsSetLeftZeroRightOneCentreTwo) {
  TTextFixture f;
  auto* a = f.text("A");
  auto* b = f.text<TdtpPolygonMemo>("B");
  f.bind();
  // Zero comes last so that it has to replace a 1, which a click that wrote nothing would not do.
  for (int32_t alignment : {2, 1, 0}) {
    f.rules.AlignmentClicked(alignment);
    EXPECT_EQ(a->GetAlignment(), alignment);
    EXPECT_EQ(b->GetAlignment(), alignment);
    f.binding.SetDocument(&f.doc);
    EXPECT_EQ(f.rules.Refresh().Alignment, alignment);
  }
}

TEST(TextFrameRules, OutlineOffDisablesItsControlsAndItsColourIsTheHandleEdge) {
  TTextFixture f;
  auto* a = f.text("A");
  f.bind();
  EXPECT_FALSE(f.rules.Refresh().OutlineControlsEnabled);
  // The argument is the state before the click and the result the state after it.
  EXPECT_TRUE(f.rules.OutlineClicked(false));
  EXPECT_TRUE(a->GetFontUseOutline());
  EXPECT_TRUE(f.rules.Refresh().OutlineControlsEnabled);
  f.rules.OutlineColorChanged(0x00FF00);
  EXPECT_EQ(a->GetFontOutlineColor(), 0x00FF00);
  // The outline colour is written to two properties of the shape, and both have to follow.
  EXPECT_EQ(a->GetBHandleEdgeColor(), 0x00FF00);
  f.rules.FontColorChanged(0x0000FF);
  EXPECT_EQ(a->GetFontColor(), 0x0000FF);
  EXPECT_FALSE(f.rules.OutlineClicked(true));
  EXPECT_FALSE(f.rules.Refresh().OutlineControlsEnabled);
}

TEST(TextFrameRules, DifferingFontsShowABlank) {
  TTextFixture f;
  f.text("A")->SetFontName("Arial");
  f.text("B")->SetFontName("Tahoma");
  f.bind();
  // The mixed case is a single space, not an empty string, so code that tests for it must not use
  // empty().
  EXPECT_EQ(f.rules.Refresh().FontName, " ");
  // Index 1 is the Tahoma text. With it deselected and the document bound again, one font is left
  // to show.
  f.doc.GetShapes(1)->SetSelected(false);
  f.bind();
  EXPECT_EQ(f.rules.Refresh().FontName, "Arial");
}

TEST(TextFrameRules, EachFieldNamesTheFocusedTextAndShowsItsContact) {
  // Written out here rather than read from the frame's table, so a wrong row shows.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"sDBEdit1", 1},  {"sDBEdit2", 2},  {"sDBEdit3", 3},   {"sDBEdit4", 4},   {"sDBEdit5", 5},
      {"sDBEdit11", 11}, {"sDBEdit12", 12}, {"sDBEdit6", 6},   {"sDBEdit7", 7},   {"sDBEdit8", 8},
      {"sDBEdit9", 9},  {"sDBEdit10", 10}, {"sDBEdit13", 13}, {"sDBEdit14", 14}};
  const std::vector<std::string> labels = {"Company", "City",     "Street", "phone/fax", "www",   "email",  "info",
                                           "Name",    "Position", "phone1", "phone2",    "email", "info 1", "info2"};
  TTextFixture f;
  auto* a = f.text("A");
  f.bind();
  const TTextFrameView view = f.rules.Refresh();
  EXPECT_EQ(view.FieldItems, labels);
  EXPECT_TRUE(view.DataTableEnabled);
  for (int32_t i = 0; i < kContactFieldCount; ++i) {
    SCOPED_TRACE(i);
    // The list order is not the numeric order: index 5 is field 11 and index 7 is field 6. The
    // number follows the field's name, never the index.
    const auto& [name, number] = expected[static_cast<size_t>(i)];
    f.rules.FieldSelected(i);
    EXPECT_EQ(a->GetName(), name);
    // A tag of 1 marks the text as filled from the table; the name says from which field.
    EXPECT_EQ(a->GetTag(), 1);
    EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "field " + std::to_string(number));
    const gr32::TRect edit = f.contacts.FieldRect(number);
    // The highlight is 3 pixels larger on each side, hence 6 in width and height. For field 11 it
    // starts at 107 and is 86 wide.
    EXPECT_EQ(f.contacts.highlighted.Left, edit.Left - 3);
    EXPECT_EQ(f.contacts.highlighted.Top, edit.Top - 3);
    EXPECT_EQ(f.contacts.highlighted.Width(), edit.Width() + 6);
    EXPECT_EQ(f.contacts.highlighted.Height(), edit.Height() + 6);
    // Binding again makes the view come from the shape's name and tag, which shows that the choice
    // can be read back from the shape alone.
    f.binding.SetDocument(&f.doc);
    const TTextFrameView bound = f.rules.Refresh();
    EXPECT_EQ(bound.FieldIndex, i);
    EXPECT_TRUE(bound.DataTableChecked);
    EXPECT_TRUE(bound.FieldListVisible);
  }
  // Unchecked: the tag goes, the name stays.
  f.rules.FieldSelected(7);
  f.rules.DataTableClicked(false, 7);
  // Keeping the name means the field is still known if the box is checked again.
  EXPECT_EQ(a->GetName(), "sDBEdit6");
  EXPECT_EQ(a->GetTag(), 0);
  EXPECT_FALSE(f.rules.Refresh().FieldListVisible);
  // No item chosen: nothing happens.
  f.rules.FieldSelected(-1);
  // The tag was 0 before the call, and choosing a real field would have made it 1.
  EXPECT_EQ(a->GetTag(), 0);
}

TEST(TextFrameRules, CheckingDataFromTableWithNoFieldTakesTheCompany) {
  TTextFixture f;
  auto* a = f.text("A", "old");
  f.bind();
  // The box is checked while no list item is chosen (-1), and the first field is used instead.
  f.rules.DataTableClicked(true, -1);
  EXPECT_EQ(a->GetName(), "sDBEdit1");
  EXPECT_EQ(a->GetTag(), 1);
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "field 1");
}

TEST(TextFrameRules, WithoutTheContactsPanelABindingKeepsTheText) {
  TTextFixture f;
  // This has to precede bind, so that the rules see a disconnected panel from the start.
  f.contacts.connected = false;
  auto* a = f.text("A", "old");
  f.bind();
  const TTextFrameView view = f.rules.Refresh();
  EXPECT_FALSE(view.DataTableEnabled);
  // The binding itself is still stored as name and tag. The text stays because there is no field
  // content to replace it with.
  f.rules.FieldSelected(7);
  EXPECT_EQ(a->GetName(), "sDBEdit6");
  EXPECT_EQ(a->GetTag(), 1);
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "old");
}

TEST(TextFrameRules, AShapeNamedYearSelectsNoField) {
  TTextFixture f;
  // The tag alone makes the box appear checked. The field comes from the name, and "Year" matches
  // no row, so the index is -1.
  f.text<TdtpPolygonText>("Year", "2024")->SetTag(1);
  f.bind();
  const TTextFrameView view = f.rules.Refresh();
  EXPECT_EQ(view.FieldIndex, -1);
  EXPECT_TRUE(view.DataTableChecked);
}

TEST(TextShapeRules, LeavingAnUneditedTextWritesNothing) {
  TTextFixture f;
  auto* a = f.text("A", "one");
  auto* b = f.text("B", "two");
  f.bind();
  // A second set of rules on the fixture's binding, so it works on the same selected shapes.
  TTextShapeRules rules(f.binding);
  TTextShapeView view = rules.Refresh();
  EXPECT_EQ(view.Title, "Text shapes (2 items)");
  EXPECT_TRUE(view.Text.empty());
  // Leaving the emptied edit is no edit.
  rules.TextExit(view.Text);
  // The edit is empty because the texts differ. Writing it back on exit would erase both, so the
  // exit writes nothing unless TextEdited came first.
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "one");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "two");
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  // This marks the edit as changed by the user, and the following exit then writes its text to
  // both shapes.
  rules.TextEdited();
  rules.TextExit(u"both");
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "both");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "both");
  // With one text left selected and the document bound again, the title loses its count and the
  // common text is shown.
  b->SetSelected(false);
  f.binding.SetDocument(&f.doc);
  view = rules.Refresh();
  EXPECT_EQ(view.Title, "Text shape");
  EXPECT_EQ(rtl::Utf16ToUtf8(view.Text), "both");
  rules.AutoSizeClicked(true);
  EXPECT_TRUE(a->GetAutoSize());
}

}  // namespace
}  // namespace vistrel::editors
