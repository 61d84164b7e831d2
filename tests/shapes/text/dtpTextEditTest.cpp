// test-label: textedit
// Text shapes edited in place through the document: keys, caret movement between lines, clicks
// and drags (CharIndexAt), the caret blink, the selection hatch and edit border, the request to
// delete an emptied text, and editing that never loses text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Canvas.h"
#include "shapes/text/dtpBorderPainter.h"
#include "shapes/text/dtpLineEdit.h"
#include "shapes/text/dtpMemoShape.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

constexpr float cDpm = 10;  // screen pixels per mm; the page's origin at the client origin
constexpr vcl::TKey kEnter = 13, kEscape = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnd = 35,
                    kHome = 36, kBack = 8;

// A text whose every character is 2 mm wide and whose lines are 4 mm apart, so that caret
// positions are known without a font.
class TGridText : public TdtpTextBaseShape {
 public:
  explicit TGridText(bool multiLine, bool wordWrap = false) {
    FMultiLine = multiLine;
    FFontHeight = 4;
    if (wordWrap) SetWordWrap(true);
  }
  void MeasureText(int32_t, int32_t count, double& width, double& height) override {
    width = 2.0 * std::max(count, 1);
    height = 4;
  }
  void CalcSpanCaretPositions(TdtpTextSpan& span, float) override {
    const int32_t first = span.GetCharPos() - 1;
    for (int32_t i = 0; i <= span.GetCharCount(); ++i) FCaretPositions[static_cast<size_t>(first + i)].X = 2.0f * i;
  }
};

class TextEdit : public ::testing::Test {
 protected:
  TextEdit() {
    doc.SetHost(&host);
    doc.SetBounds(0, 0, 1000, 800);
    doc.SetScreenDpm(cDpm);
    page = doc.GetCurrentPage();
    doc.SetWindowLeft(page->GetDocLeft());
    doc.SetWindowTop(page->GetDocTop());
  }

  template <class T>
  T* add(std::unique_ptr<T> made, const std::u16string& text, float left = 20, float top = 20) {
    T* s = made.get();
    doc.ShapeAdd(std::move(made));
    s->SetDocBounds(left, top, 10, 10);
    s->SetText(text);
    return s;
  }
  TGridText* grid(const std::u16string& text, bool multiLine = true, bool wordWrap = false, float width = 0) {
    auto made = std::make_unique<TGridText>(multiLine, wordWrap);
    TGridText* s = made.get();
    doc.ShapeAdd(std::move(made));
    s->SetDocBounds(20, 20, width > 0 ? width : 10, 10);
    s->SetText(text);
    return s;
  }
  // Client pixels of a point in mm of shape.
  TPoint at(const TdtpShape& shape, float x, float y) const {
    const TFloatPoint p = shape.ShapeToScreen({x, y});
    return TPoint{int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))};
  }
  void key(vcl::TKey k, vcl::TShiftState shift = 0) { doc.KeyDown(k, shift); }
  void type(const std::u16string& s) {
    for (char16_t c : s) doc.KeyPress(c);
  }
  void press(TPoint p) { doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, p.X, p.Y); }
  void drag(TPoint p) { doc.MouseMove(vcl::ssLeft, p.X, p.Y); }
  void release(TPoint p) { doc.MouseUp(vcl::TMouseButton::mbLeft, 0, p.X, p.Y); }

  test::FakeHost host;
  TdtpDocument doc;
  TdtpPage* page = nullptr;
};

TEST_F(TextEdit, EditSelectsAllAndEscapeRestoresTheTextExactly) {
  // A lone LF, as a paste from this platform brings, must come back as it was.
  TGridText* t = grid(u"one\ntwo");
  doc.StartEdit(t);
  ASSERT_TRUE(t->GetIsEditing());
  ASSERT_NE(t->GetLineEdit(), nullptr);
  EXPECT_EQ(host.focused, 1);
  EXPECT_EQ(t->GetSelStart(), 0);
  EXPECT_EQ(t->GetSelLength(), 7);
  EXPECT_EQ(t->GetCaretIndex(), 7);
  type(u"x");
  EXPECT_EQ(t->GetText(), u"x");
  key(kLeft);
  type(u"yz");
  key(kBack);
  EXPECT_EQ(t->GetText(), u"yx");
  const size_t timers = host.timers.size();
  key(kEscape);
  EXPECT_EQ(doc.GetState(), TdtpViewerStateType::vsNone);
  EXPECT_FALSE(t->GetIsEditing());
  EXPECT_EQ(t->GetLineEdit(), nullptr);
  EXPECT_EQ(host.timers.size(), timers - 1);  // the caret's
  EXPECT_EQ(t->GetText(), u"one\ntwo");
}

TEST_F(TextEdit, SingleLineKeysThatEndTheEdit) {
  struct Ending {
    vcl::TKey key;
    bool kept;
  };
  for (Ending e : {Ending{13, true}, Ending{9, true}, Ending{113, true}, Ending{43, true}, Ending{27, false},
                   Ending{3, false}}) {
    TGridText* t = grid(u"ab", false);
    doc.StartEdit(t);
    type(u"c");
    key(e.key);
    EXPECT_EQ(doc.GetState(), TdtpViewerStateType::vsNone) << e.key;
    EXPECT_EQ(t->GetText(), e.kept ? u"c" : u"ab") << e.key;
    doc.ShapeRemove(t);
  }
}

TEST_F(TextEdit, BackspaceAfterCrLfAndCaretMovesBetweenLines) {
  TGridText* t = grid(u"ab\r\ncd\r\nefgh");
  doc.StartEdit(t);
  TdtpLineEdit& e = *t->GetLineEdit();
  // Positions 3 and 7 lie between CR and LF: they belong to no line.
  EXPECT_EQ(t->GetCaretSpans(), (std::vector<int32_t>{0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, 2, 2}));
  struct Move {
    int32_t from;
    vcl::TKey key;
    int32_t to;
  };
  const Move moves[] = {
      {2, kRight, 4}, {4, kLeft, 2},  {0, kLeft, 0},  {12, kRight, 12}, {5, kEnd, 6},  {5, kHome, 4},
      {5, kUp, 1},    {1, kDown, 5},  {6, kDown, 10}, {0, kUp, 0},      {10, kDown, 10},
      {12, kUp, 6},  // the nearest position of a shorter line is its end
  };
  for (const Move& m : moves) {
    e.SetCaretIndex(m.from);
    key(m.key);
    EXPECT_EQ(t->GetCaretIndex(), m.to) << m.from << " " << m.key;
    EXPECT_EQ(e.GetCaretIndex(), m.to);
  }
  e.SetCaretIndex(4);
  key(kBack);
  EXPECT_EQ(t->GetText(), u"abcd\r\nefgh");
  EXPECT_EQ(t->GetCaretIndex(), 2);
  EXPECT_EQ(t->GetSpanCount(), 2);
}

// Clicks on the second line of texts whose lines are separated in every way: each lands on the
// character clicked, whatever lies between the lines.
TEST_F(TextEdit, CharIndexAtCountsTheRealCharacterPositions) {
  struct Text {
    const char* name;
    std::u16string text;
    bool wrap;
    int32_t secondLineStart;  // caret position before the second line's first character
  };
  const Text texts[] = {
      {"CR", u"ab\rcdef", false, 3},
      {"LF", u"ab\ncdef", false, 3},
      {"CR LF", u"ab\r\ncdef", false, 4},
      {"hyphen wrap", u"abcd-efgh", true, 4},
      {"blank wrap", u"abcd efgh", true, 5},
      {"double blank wrap", u"abcd  efgh", true, 6},
  };
  for (const Text& c : texts) {
    // Wrapped in a box 11 mm wide: four or five characters (10 mm) fit a line.
    TGridText* t = grid(c.text, true, c.wrap, 11);
    doc.StartEdit(t);
    ASSERT_EQ(t->GetSpanCount(), 2) << c.name;
    const float y = 4 + 2;  // the middle of the second line
    for (int32_t k = 0; k <= 3; ++k)
      EXPECT_EQ(t->CharIndexAt(at(*t, 2.0f * k, y).X, at(*t, 2.0f * k, y).Y), c.secondLineStart + k)
          << c.name << " " << k;
    // On the first line, and past the end of a line.
    EXPECT_EQ(t->CharIndexAt(at(*t, 2, 1).X, at(*t, 2, 1).Y), 1) << c.name;
    const TdtpTextSpan& second = *t->GetSpans(1);
    const TPoint beyond = at(*t, second.GetWidth() + 1, y);
    EXPECT_EQ(t->CharIndexAt(beyond.X, beyond.Y), c.secondLineStart + second.GetCharCount()) << c.name;
    // Below every line.
    const TPoint below = at(*t, 1, 9);
    EXPECT_EQ(t->CharIndexAt(below.X, below.Y), -1) << c.name;
    doc.DoEditClose(true);
    EXPECT_EQ(t->CharIndexAt(at(*t, 2, 1).X, at(*t, 2, 1).Y), -1) << c.name;
    doc.ShapeRemove(t);
  }
}

TEST_F(TextEdit, ClickPlacesTheCaretAndDragSelects) {
  TGridText* t = grid(u"abcdef", false);
  doc.StartEdit(t);
  // The first drag after the edit began only ends the fresh select-all.
  drag(at(*t, 4, 2));
  EXPECT_EQ(t->GetSelLength(), 6);
  press(at(*t, 2, 2));
  EXPECT_TRUE(t->GetIsEditing());
  EXPECT_EQ(t->GetCaretIndex(), 1);
  EXPECT_EQ(t->GetSelLength(), 0);
  drag(at(*t, 6, 2));
  drag(at(*t, 8, 2));
  release(at(*t, 8, 2));
  EXPECT_EQ(t->GetSelStart(), 1);
  EXPECT_EQ(t->GetSelLength(), 3);
  EXPECT_EQ(t->GetCaretIndex(), 4);
  EXPECT_EQ(host.screenCursors.back(), vcl::crIBeam);
  // Back over the start of the selection.
  drag(at(*t, 0, 2));
  EXPECT_EQ(t->GetSelStart(), 0);
  EXPECT_EQ(t->GetSelLength(), 1);
  // A double click selects all again; typing replaces it.
  const TPoint inside = at(*t, 2, 2);
  doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft | vcl::ssDouble, inside.X, inside.Y);
  EXPECT_EQ(t->GetSelLength(), 6);
  release(inside);
  doc.MouseMove(0, 900, 700);
  EXPECT_EQ(host.screenCursors.back(), vcl::crDefault);
  // A click outside the shape accepts the edit.
  type(u"q");
  press(TPoint{900, 700});
  EXPECT_FALSE(t->GetIsEditing());
  EXPECT_NE(doc.GetState(), TdtpViewerStateType::vsEdit);
  EXPECT_EQ(t->GetText(), u"q");
}

TEST_F(TextEdit, CaretBlinksByRepaintingItsRectangle) {
  TGridText* t = grid(u"abc", false);
  const std::vector<vcl::TTimer*> before = host.timers;
  doc.StartEdit(t);
  ASSERT_EQ(host.timers.size(), before.size() + 1);
  vcl::TTimer* caret = host.timers.back();
  EXPECT_EQ(caret->GetInterval(), 400u);
  // Only the caret's timer runs in this test.
  for (vcl::TTimer* other : before) other->SetEnabled(false);
  EXPECT_FALSE(t->GetCaretBlinkState());
  host.invalidated.clear();
  host.tick();
  EXPECT_TRUE(t->GetCaretBlinkState());
  // The caret after "abc": x = 6 mm, 4 mm high, 2 pixels wide; only its neighbourhood repaints.
  ASSERT_EQ(host.invalidated.size(), 1u);
  const TRect r = host.invalidated[0];
  const TPoint top = at(*t, 6, 0), bottom = at(*t, 6, 4);
  EXPECT_LE(r.Left, top.X - 1);
  EXPECT_GE(r.Right, top.X + 2);
  EXPECT_LE(r.Top, top.Y);
  EXPECT_GE(r.Bottom, bottom.Y);
  EXPECT_LT(r.Right - r.Left, 10);

  // Painted with the caret shown: navy on the white page; hidden again after the next tick.
  const auto caretPixel = [&] {
    doc.PaintWindow(doc.GetClientRect());
    return doc.GetCanvas().GetPixel(top.X, (top.Y + bottom.Y) / 2);
  };
  EXPECT_EQ(caretPixel(), 0x800000);
  host.tick();
  EXPECT_FALSE(t->GetCaretBlinkState());
  EXPECT_NE(caretPixel(), 0x800000);
  // A caret index without a position draws nothing and repaints nothing.
  t->SetCaretIndex(99);
  host.invalidated.clear();
  host.tick();
  EXPECT_TRUE(host.invalidated.empty());
  EXPECT_NE(caretPixel(), 0x800000);
}

TEST_F(TextEdit, SelectionHatchAndDottedEditBorder) {
  TGridText* t = grid(u"abcdef", false);
  ASSERT_TRUE(doc.GetPaintEditBorder());
  EXPECT_TRUE(t->GetPaintEditBorder());
  EXPECT_LT(t->GetCurbLeft(), 2.0f);
  doc.StartEdit(t);
  t->GetLineEdit()->SetSelStart(1);
  t->GetLineEdit()->SetSelLength(2);
  t->GetLineEdit()->SetCaretIndex(3);
  doc.PaintWindow(doc.GetClientRect());
  ASSERT_NE(t->GetEditBorder(), nullptr);
  EXPECT_EQ(t->GetCurbLeft(), 2.0f);
  // Gray hatch lines between x = 2 and 6 mm of the first line, none beside the selection.
  vcl::TCanvas& c = doc.GetCanvas();
  const auto grayIn = [&](float x0, float x1) {
    int n = 0;
    const TPoint a = at(*t, x0, 0), b = at(*t, x1, 4);
    for (int32_t y = a.Y + 1; y < b.Y - 1; ++y)
      for (int32_t x = a.X + 1; x < b.X - 1; ++x) n += c.GetPixel(x, y) == vcl::clGray;
    return n;
  };
  EXPECT_GT(grayIn(2, 6), 10);
  EXPECT_EQ(grayIn(7, 12), 0);
  // The dotted border 1 mm outside the box, in the handle edge colour.
  const TPoint corner = at(*t, -1, -1), edge = at(*t, 4, -1);
  int dots = 0;
  for (int32_t x = corner.X; x < edge.X; ++x) dots += c.GetPixel(x, corner.Y) == doc.GetHandleEdgeColor();
  EXPECT_GT(dots, 5);
  EXPECT_LT(dots, edge.X - corner.X);
  // Switched off by the document: the room for the border goes.
  doc.SetPaintEditBorder(false);
  EXPECT_FALSE(t->GetPaintEditBorder());
  EXPECT_EQ(t->GetCurbLeft(), 0.0f);
  doc.SetPaintEditBorder(true);
  EXPECT_EQ(t->GetCurbLeft(), 2.0f);

  TdtpBorderPainter lonely;
  lonely.SetBorderCount(1);
  try {
    lonely.CreateCorners();
    ADD_FAILURE();
  } catch (const EVistrelError& e) {
    EXPECT_STREQ(e.what(), "TextShape object must be assigned");
  }
  EXPECT_THROW(lonely.PaintBorder(c), EVistrelError);
  EXPECT_EQ(lonely.GetBorders(1), nullptr);
  EXPECT_EQ(lonely.GetCorners(0), nullptr);
}

TEST_F(TextEdit, EmptiedTextAsksOnceToBeDeleted) {
  TGridText* blank = grid(u" ", false);
  TGridText* t = grid(u"abc", false);
  t->SetSelected(true);
  blank->SetSelected(true);
  doc.StartEdit(t);
  key(kBack);  // everything was selected
  EXPECT_EQ(t->GetText(), u"");
  doc.DoEditClose(true);
  host.queue.clear();
  t->SetSelected(false);
  t->SetSelected(false);
  blank->SetSelected(false);
  ASSERT_EQ(host.queue.size(), 1u);
  EXPECT_EQ(host.queue.front().second.Msg, 1080u);
  EXPECT_EQ(host.queue.front().second.WParam, uintptr_t(t->GetSessionRef()));
  doc.ProcessMessages();
  ASSERT_EQ(page->GetShapeCount(), 1);
  EXPECT_EQ(page->GetShapes(0), blank);
}

TEST_F(TextEdit, MemoEnterBreaksTheLineAndTheTextSurvivesFiling) {
  TdtpMemoShape* memo = add(std::make_unique<TdtpMemoShape>(), u"first");
  doc.StartEdit(memo);
  memo->GetLineEdit()->SetCaretIndex(5);
  memo->GetLineEdit()->UnSelectAll();
  key(kEnter);
  EXPECT_TRUE(memo->GetIsEditing());
  type(u"second");
  key(kEnter);
  key(kEnter);
  type(u"\u00e9");
  EXPECT_EQ(memo->GetText(), u"first\r\nsecond\r\n\r\n\u00e9");
  EXPECT_EQ(memo->GetSpanCount(), 4);
  EXPECT_EQ(memo->GetLines().GetCount(), 4);
  key(9);  // Tab accepts
  EXPECT_FALSE(memo->GetIsEditing());
  // A lone CR and a lone LF (a paste brings LF only) are filed as the file's line end, CR LF.
  TdtpMemoShape* pasted = add(std::make_unique<TdtpMemoShape>(), u"a\rb\nc", 20, 60);

  test::TempDir dir;
  const std::string file = dir.file("edited.vsl");
  doc.SaveToFile(file);
  TdtpDocument reopened;
  reopened.LoadFromFile(file);
  TdtpPage* p = reopened.GetCurrentPage();
  ASSERT_EQ(p->GetShapeCount(), 2);
  auto* back = dynamic_cast<TdtpMemoShape*>(p->GetShapes(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetText(), u"first\r\nsecond\r\n\r\n\u00e9");
  EXPECT_EQ(back->GetLines().GetText(), back->GetText());
  EXPECT_EQ(back->GetSpanCount(), 4);
  auto* lines = dynamic_cast<TdtpMemoShape*>(p->GetShapes(1));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetText(), u"a\rb\nc");  // the breaks as they were typed
  EXPECT_EQ(lines->GetLines().GetText(), pasted->GetLines().GetText());
  EXPECT_EQ(lines->GetSpanCount(), pasted->GetSpanCount());
}

TEST_F(TextEdit, MemoLinesAndTextStayInStep) {
  TdtpMemoShape* memo = add(std::make_unique<TdtpMemoShape>(), u"");
  EXPECT_TRUE(memo->GetMultiLine());
  EXPECT_FALSE(memo->GetWordWrap());
  EXPECT_FALSE(memo->GetAllowFontSizing());
  EXPECT_TRUE(memo->GetAutoSize());
  EXPECT_TRUE(memo->GetMustCache());
  memo->GetLines().SetText(u"one\ntwo");
  EXPECT_EQ(memo->GetText(), u"one\r\ntwo");
  EXPECT_EQ(memo->GetSpanCount(), 2);
  memo->SetText(u"a\r\n");
  EXPECT_EQ(memo->GetLines().GetCount(), 1);
  EXPECT_EQ(memo->GetSpanCount(), 2);
  // One update of the lines is one text change.
  memo->GetLines().BeginUpdate();
  memo->GetLines().Add(u"b");
  memo->GetLines().Add(u"c");
  EXPECT_EQ(memo->GetText(), u"a\r\n");
  memo->GetLines().EndUpdate();
  EXPECT_EQ(memo->GetText(), u"a\r\nb\r\nc");
  EXPECT_THROW(memo->GetLines().GetStrings(memo->GetLines().GetCount()), rtl::EListError);
  EXPECT_STREQ(ShapeClassByName("TdtpMemoShape")->ClassName, "TdtpMemoShape");
  EXPECT_STREQ(ShapeClassByName("TdtpPolygonMemo")->ClassName, "TdtpPolygonMemo");
}

TEST_F(TextEdit, PolygonMemoSpacesTwoLinesOrMoreByLineHeight) {
  auto made = std::make_unique<TdtpPolygonMemo>();
  made->SetLineHeight(1.5f);
  // Without a font: LineHeight itself.
  EXPECT_FLOAT_EQ(made->GetLineSpacing(), 1.5f);
  EXPECT_FALSE(made->GetMustCache());
  TdtpPolygonMemo* memo = add(std::move(made), u"one");
  ASSERT_NE(memo->GetFont(), nullptr);
  const float single = memo->GetLineSpacing();
  EXPECT_GT(single, 0.0f);
  EXPECT_FLOAT_EQ(single, static_cast<float>(memo->GetFont()->GetLineHeight(memo->GetFontHeight())));
  memo->SetText(u"one\r\ntwo");
  EXPECT_FLOAT_EQ(memo->GetLineSpacing(), single * 1.5f);
  EXPECT_FLOAT_EQ(memo->GetSpans(1)->GetTop() - memo->GetSpans(0)->GetTop(), single * 1.5f);
  // Enter breaks the line here too.
  doc.StartEdit(memo);
  key(kEnd);
  key(kEnter);
  EXPECT_TRUE(memo->GetIsEditing());
  EXPECT_EQ(memo->GetText(), u"one\r\ntwo\r\n");
}

}  // namespace
}  // namespace vistrel
