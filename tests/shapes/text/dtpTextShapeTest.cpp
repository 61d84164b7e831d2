// test-label: text
// The text base shape: line reading, word breaks, the three layout modes, auto size keeping the
// aligned edge, font sizing by resizing, setters, undo replay and filing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/fonts/Fonts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/support/ReferenceSpanFit.h"
#include "tests/support/ReferenceTextPaint.h"

namespace vistrel {
namespace {

// Every character is 2 mm wide and 5 mm high, so widths are counts; an empty text is 1 x 5.
class TFixedPitchText : public TdtpTextBaseShape {
 public:
  explicit TFixedPitchText(bool multiLine = false) { FMultiLine = multiLine; }
  void MeasureText(int32_t, int32_t count, double& width, double& height) override {
    width = count > 0 ? 2.0 * count : 1.0;
    height = 5;
  }
  float GetLineSpacing() override { return 5 * GetLineHeight(); }
};

std::vector<std::string> spanTexts(const TdtpTextBaseShape& s) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < s.GetSpanCount(); ++i) out.push_back(rtl::Utf16ToUtf8(s.GetSpans(i)->GetText()));
  return out;
}

std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

std::unique_ptr<xml::TNativeXml> parse(const std::string& text) {
  auto doc = std::make_unique<xml::TNativeXml>();
  doc->LoadFromString(text);
  return doc;
}

TEST(TextLayout, ReadNextLineTable) {
  struct Case {
    std::u16string text;
    std::vector<int32_t> counts;  // the answers in order, ending with the negative one
  };
  const Case cases[] = {
      {u"", {-1}},
      {u"ab", {2, -1}},
      {u"ab\r\ncd", {2, 2, -1}},
      {u"ab\rcd", {2, 2, -1}},
      {u"ab\ncd", {2, 2, -1}},
      {u"ab\r\n", {2, -2}},
      {u"ab\n\rcd", {2, 0, 2, -1}},
      {u"\r\n", {0, -2}},
      {u"a\r\r\nb", {1, 0, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
    std::vector<int32_t> got;
    int32_t p = 1;
    for (int guard = 0; guard < 10; ++guard) {
      got.push_back(ReadNextLine(c.text, p));
      if (got.back() < 0) break;
    }
    EXPECT_EQ(got, c.counts);
  }
  EXPECT_EQ(FindWordBreak(u"abcd efgh", 9), 4);
  EXPECT_EQ(FindWordBreak(u"abcd efgh", 4), 0);
  EXPECT_EQ(FindWordBreak(u"ab-cd", 5), 2);
  EXPECT_EQ(FindWordBreak(u"abcd", 4), 0);
}

TEST(TextLayout, SingleAndMultiLineSpans) {
  TFixedPitchText single;
  single.SetText(u"ab\r\ncd");
  ASSERT_EQ(single.GetSpanCount(), 1);
  EXPECT_EQ(single.GetSpans(0)->GetCharCount(), 6);
  EXPECT_EQ(single.GetSpans(1), nullptr);
  EXPECT_EQ(single.GetSpans(-1), nullptr);

  struct Case {
    std::u16string text;
    std::vector<std::string> spans;
  };
  const Case cases[] = {
      {u"a\r\n", {"a", ""}},
      {u"", {}},
      {u"ab\rcd\nef", {"ab", "cd", "ef"}},
      {u"ab\r\n\r\ncd", {"ab", "", "cd"}},
  };
  for (const Case& c : cases) {
    TFixedPitchText m(true);
    m.SetText(u"x");  // so that an empty text is a change
    m.SetText(c.text);
    EXPECT_EQ(spanTexts(m), c.spans) << rtl::Utf16ToUtf8(c.text);
  }
  // An empty multi-line text takes the size measured for position 0, count 0.
  TFixedPitchText m(true);
  m.SetText(u"x");
  m.SetText(u"");
  EXPECT_EQ(m.GetSpanCount(), 0);
  EXPECT_FLOAT_EQ(m.GetDocWidth(), 1);
  EXPECT_FLOAT_EQ(m.GetDocHeight(), 5);
}

TEST(TextLayout, WordWrapTable) {
  struct Case {
    std::u16string text;
    float width;
    std::vector<std::string> spans;
  };
  const Case cases[] = {
      // Two words: the blank belongs to neither piece.
      {u"abcd efgh", 12, {"abcd", "efgh"}},
      // Cut before the hyphen, which starts the next piece.
      {u"abcd-efgh", 12, {"abcd", "-efgh"}},
      // Trailing blanks make no span of their own.
      {u"abcd efgh   ", 12, {"abcd", "efgh"}},
      {u"abcd efgh   ", 30, {"abcd efgh   "}},
      // A piece as wide as the box does not fit: it must be narrower.
      {u"abcd efgh", 8, {"abc", "d", "efg", "h"}},
      {u"abcd efgh", 8.5f, {"abcd", "efgh"}},
      // An unbreakable word is cut one character short at a time until it fits.
      {u"abcdefghij", 9, {"abcd", "efgh", "ij"}},
      // One character always stays on a line, however narrow the box.
      {u"abc", 1, {"a", "b", "c"}},
      // A piece that begins with a tab in a box too narrow for the tab and a letter: the tab is
      // trimmed to an empty piece and then passed like a blank (it used to stay, forever).
      {u"\tab", 3, {"", "a", "b"}},
      {u"\tabcd efgh", 9, {"\tabc", "d", "efgh"}},
      {u"ab\t\tcd", 5, {"ab", "cd"}},
      // Line breaks still make lines, empty ones included.
      {u"ab cd\r\n\r\nef", 5, {"ab", "cd", "", "ef"}},
      {u"ab\r\n", 5, {"ab", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
    TFixedPitchText m(true);
    m.SetDocWidth(c.width);
    m.SetWordWrap(true);
    m.SetText(c.text);
    EXPECT_EQ(spanTexts(m), c.spans);
    // A wrapping text keeps its width and grows in height.
    EXPECT_FLOAT_EQ(m.GetDocWidth(), c.width);
    EXPECT_FLOAT_EQ(m.GetDocHeight(), 5.0f * static_cast<float>(c.spans.size()));
  }
}

TEST(TextLayout, WordWrapRefusesWhatWouldUndoIt) {
  TFixedPitchText m(true);
  m.SetPreserveAspect(true);
  m.SetWordWrap(true);
  EXPECT_FALSE(m.GetPreserveAspect());
  EXPECT_FALSE(m.GetAllowFontSizing());
  EXPECT_TRUE(m.GetAutoSize());
  m.SetAutoSize(false);
  m.SetAllowFontSizing(true);
  m.SetPreserveAspect(true);
  EXPECT_TRUE(m.GetAutoSize());
  EXPECT_FALSE(m.GetAllowFontSizing());
  EXPECT_FALSE(m.GetPreserveAspect());
}

TEST(TextLayout, AutoSizeKeepsTheAlignedEdge) {
  struct Case {
    TAlignment h;
    TVerticalAlignment v;
    float left, top;  // of the box after the text grew from 4 x 5 to 12 x 10 mm
  };
  const Case cases[] = {
      {taLeftJustify, alTop, 10, 20},
      {taRightJustify, alTop, 10 + 4 - 12, 20},
      {taCenter, alMiddle, 10 + (4 - 12) / 2.0f, 20 + (5 - 10) / 2.0f},
      {taLeftJustify, alBottom, 10, 20 + 5 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.h) * 10 + int(c.v));
    TFixedPitchText m(true);
    m.SetAlignment(c.h);
    m.SetVertAlign(c.v);
    m.SetText(u"ab");
    m.SetDocLeftTop(10, 20);
    m.SetText(u"abcdef\r\nab");
    EXPECT_FLOAT_EQ(m.GetDocLeft(), c.left);
    EXPECT_FLOAT_EQ(m.GetDocTop(), c.top);
    EXPECT_FLOAT_EQ(m.GetDocWidth(), 12);
    EXPECT_FLOAT_EQ(m.GetDocHeight(), 10);
    // The short line sits by the alignment inside the box.
    const float want = c.h == taLeftJustify ? 0 : c.h == taRightJustify ? 8 : 4;
    EXPECT_FLOAT_EQ(m.GetSpans(1)->GetLeft(), want);
    EXPECT_FLOAT_EQ(m.GetSpans(1)->GetTop(), 5);
  }
}

TEST(TextLayout, ResizingScalesTheFont) {
  // A font whose measure follows its height: an auto-sized single line doubles its font and
  // takes its new natural width.
  class TScaledText : public TdtpTextBaseShape {
   public:
    void MeasureText(int32_t, int32_t count, double& width, double& height) override {
      width = GetFontHeight() * 0.5 * count;
      height = GetFontHeight();
    }
  };
  TScaledText t;
  t.SetText(u"abcd");
  EXPECT_FLOAT_EQ(t.GetDocWidth(), 24);
  EXPECT_FLOAT_EQ(t.GetDocHeight(), 12);
  t.SetDocBounds(t.GetDocLeft(), t.GetDocTop(), 30, 24);
  EXPECT_FLOAT_EQ(t.GetFontHeight(), 24);
  EXPECT_FLOAT_EQ(t.GetDocWidth(), 48);
  EXPECT_FLOAT_EQ(t.GetDocHeight(), 24);

  // Without font sizing the box takes the size and the text stays.
  t.SetAllowFontSizing(false);
  t.SetDocBounds(0, 0, 60, 30);
  EXPECT_FLOAT_EQ(t.GetFontHeight(), 24);
  EXPECT_FLOAT_EQ(t.GetDocWidth(), 60);
  EXPECT_FLOAT_EQ(t.GetDocHeight(), 30);
}

TEST(TextLayout, SettersAndTheirSideEffects) {
  TFixedPitchText t;
  EXPECT_EQ(t.GetFontName(), "Arial");
  EXPECT_FLOAT_EQ(t.GetFontHeight(), 12);
  EXPECT_EQ(t.GetInsertCursor(), crDtpCrossText);
  EXPECT_EQ(t.GetFontOutlineColor(), TColor(255));
  EXPECT_FLOAT_EQ(t.GetCurbLeft(), 0.1f);
  t.SetFontOutlineWidth(1.0f);
  EXPECT_FLOAT_EQ(t.GetCurbLeft(), 0.5f);
  t.SetFontOutlineWidth(0.1f);
  EXPECT_FLOAT_EQ(t.GetCurbLeft(), 0.1f);
  EXPECT_NEAR(t.GetFontHeightPts(), 12 * 72 / 25.4, 1e-4);
  t.SetFontHeightPts(36);
  EXPECT_NEAR(t.GetFontHeight(), 12.7, 1e-5);
  t.SetBold(true);
  t.SetItalic(true);
  t.SetBold(false);
  EXPECT_EQ(t.GetFontStyle(), cTextItalic);
  EXPECT_EQ(t.GetBHandleEdgeColor(), TColor(0));
  t.SetFontUseOutline(true);
  EXPECT_EQ(t.GetBHandleEdgeColor(), TColor(255));
  t.SetFontOutlineColor(0x00FF00);
  EXPECT_EQ(t.GetBHandleEdgeColor(), TColor(0x00FF00));
  t.SetFontUseOutline(false);
  t.SetFontColor(0x123456);
  EXPECT_EQ(t.GetBHandleEdgeColor(), TColor(0));  // the colour itself does not move the edge colour
  EXPECT_FLOAT_EQ(t.GetPasteOffset().Y, 5);
}

TEST(TextLayout, UndoReplaysEveryRecordedProperty) {
  TdtpDocument doc;
  auto owned = std::make_unique<TFixedPitchText>(true);
  TFixedPitchText* t = owned.get();
  doc.ShapeAdd(std::move(owned));
  t->SetText(u"one\r\ntwo");
  const std::string before = xmlOf(*t);
  {
    TdtpShape::TUndoGuard step(*t);
    t->SetText(u"three");
    t->SetFontName("Courier New");
    t->SetFontHeight(20);
    t->SetFontStyle(cTextBold | cTextUnderline);
    t->SetFontOutlineColor(0x445566);
    t->SetFontOutlineWidth(0.7f);
    t->SetFontUseOutline(true);
    t->SetAlignment(taCenter);
    t->SetVertAlign(alBottom);
    t->SetWordWrap(true);
    t->SetCharacterSpacing(0.1f);
    t->SetWordSpacing(0.2f);
    t->SetUseKerning(true);
  }
  EXPECT_NE(xmlOf(*t), before);
  doc.Undo();
  EXPECT_EQ(xmlOf(*t), before);
  t->SetFontColor(0x112233);
  doc.Undo();
  EXPECT_EQ(t->GetFontColor(), TColor(0));
  // Replayed names compare without regard to case.
  t->SetPropertyByName("alignment", "1");
  EXPECT_EQ(t->GetAlignment(), taRightJustify);
  t->SetPropertyByName("TEXT", "ab");
  EXPECT_EQ(t->GetText(), u"ab");
}

TEST(TextFiling, DefaultsOfAMissingElement) {
  auto doc = parse("<Shape><LineHeight>0</LineHeight></Shape>");
  TFixedPitchText t;
  t.LoadFromXml(doc->GetRoot());
  EXPECT_FLOAT_EQ(t.GetLineHeight(), 1);
  EXPECT_EQ(t.GetFontName(), "Arial");
  EXPECT_FLOAT_EQ(t.GetFontHeight(), 0);
  EXPECT_FALSE(t.GetAutoSize());
  EXPECT_EQ(t.GetFontOutlineColor(), TColor(0));
  EXPECT_FLOAT_EQ(t.GetFontOutlineWidth(), 0);
  auto empty = parse("<Shape><Font/><Alignment>7</Alignment></Shape>");
  TFixedPitchText u;
  u.LoadFromXml(empty->GetRoot());
  EXPECT_EQ(u.GetFontName(), "");
  EXPECT_FLOAT_EQ(u.GetLineHeight(), 1);
  EXPECT_EQ(u.GetAlignment(), taLeftJustify);
}

TEST(TextFiling, ElementsInOrderAndRoundTrip) {
  TFixedPitchText t(true);
  t.SetText(u"ab & <c>\r\nzw\u00f3\u0142");
  t.SetFontName("Times New Roman");
  t.SetFontStyle(cTextBold | cTextStrikeOut);
  t.SetAlignment(taCenter);
  t.SetVertAlign(alMiddle);
  t.SetLineHeight(1.5f);
  t.SetCharacterSpacing(0.25f);
  const std::string text = xmlOf(t);
  std::vector<std::string> names;
  auto doc = parse(text);
  for (int32_t i = 0; i < doc->GetRoot()->NodeCount(); ++i) names.push_back(doc->GetRoot()->Nodes(i)->GetName());
  const std::vector<std::string> tail{"Text",           "FontHeight",       "AutoSize",     "Alignment",
                                      "WordWrap",       "VertAlign",        "FontOutlineWidth",
                                      "FontOutlineColor", "FontUseOutline", "Font",         "CharacterSpacing",
                                      "WordSpacing",    "UseKerning",       "LineHeight",   "Span",
                                      "Span"};
  ASSERT_GE(names.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(tail.size()), names.end()), tail);

  TFixedPitchText back(true);
  back.LoadFromXml(doc->GetRoot());
  EXPECT_EQ(xmlOf(back), text);
  EXPECT_EQ(back.GetFontStyle(), cTextBold | cTextStrikeOut);
  EXPECT_EQ(spanTexts(back), spanTexts(t));
}

// The bitmap-font text on many lines, as the memo lays it out.
class TManyLineText : public TdtpTextShape {
 public:
  TManyLineText() { FMultiLine = true; }
};

// The shape's own content at dpm into a bitmap of its box.
void rendered(TdtpShape& s, float dpm, gr32::TBitmap32& b) {
  b.SetSize(static_cast<int32_t>(std::ceil(s.GetDocWidth() * dpm)), static_cast<int32_t>(std::ceil(s.GetDocHeight() * dpm)));
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  s.RenderDIB(b, TFloatRect{0, 0, s.GetDocWidth(), s.GetDocHeight()}, device);
}

TEST(TextShape, MeasuresAtThreeHundredDpi) {
  TdtpTextShape t;
  t.SetFontName("DejaVu Sans");
  t.SetText(u"Hello");
  const fonts::TFont font("DejaVu Sans", -142, 0);  // 12 mm at 300 dpi, the em
  const gr32::TPoint e = font.TextExtent(u"Hello");
  EXPECT_NEAR(t.GetDocWidth(), e.X / 11.811023622047244, 1e-4);
  EXPECT_NEAR(t.GetDocHeight(), e.Y / 11.811023622047244, 1e-4);
  // An empty text takes the size of "w".
  t.SetText(u"");
  const gr32::TPoint w = font.TextExtent(u"w");
  EXPECT_NEAR(t.GetDocWidth(), w.X / 11.811023622047244, 1e-4);
}

TEST(TextShape, PaintsCoverageInTheFontColourFittedToEachSpan) {
  TManyLineText t;
  t.SetFontName("DejaVu Sans");
  t.SetFontColor(0x3060C0);  // blue 0x30, green 0x60, red 0xC0
  t.SetAlignment(taRightJustify);
  t.SetText(u"Hello there\r\nHi");
  ASSERT_EQ(t.GetSpanCount(), 2);
  const float dpm = 8;
  gr32::TBitmap32 b;
  rendered(t, dpm, b);
  uint32_t maxAlpha = 0;
  // The rightmost inked column of each line's band: right aligned, they end together.
  int32_t right[2] = {-1, -1};
  for (int32_t y = 0; y < b.GetHeight(); ++y)
    for (int32_t x = 0; x < b.GetWidth(); ++x) {
      const gr32::TColor32 p = b.GetBits()[int64_t(y) * b.GetWidth() + x];
      ASSERT_EQ(p & 0xFFFFFF, 0xC06030u);
      maxAlpha = std::max(maxAlpha, p >> 24);
      if ((p >> 24) > 128) {
        const int band = y < b.GetHeight() / 2 ? 0 : 1;
        right[band] = std::max(right[band], x);
      }
    }
  EXPECT_EQ(maxAlpha, 255u);
  ASSERT_GT(right[0], 0);
  EXPECT_NEAR(right[1], right[0], 0.02 * b.GetWidth());

  // Grown from well below, the fitted font is the largest whose extent stays inside the span.
  const TdtpTextSpan& span = *t.GetSpans(0);
  float offset = -1;
  std::unique_ptr<fonts::TFont> fitted =
      t.FitSpanFont(std::make_unique<fonts::TFont>("DejaVu Sans", 40, 0), span.GetText(), offset, dpm, span);
  ASSERT_NE(fitted, nullptr);
  const gr32::TPoint e = fitted->TextExtent(span.GetText());
  EXPECT_LT(e.X, span.GetWidth() * dpm);
  EXPECT_LT(e.Y, span.GetHeight() * dpm);
  const gr32::TPoint bigger = fonts::TFont("DejaVu Sans", fitted->GetHeight() - 1, 0).TextExtent(span.GetText());
  EXPECT_FALSE(bigger.X < span.GetWidth() * dpm && bigger.Y < span.GetHeight() * dpm);
  EXPECT_NEAR(offset, (span.GetWidth() * dpm - e.X) / dpm, 1e-4);
}

// The fit that scales from measured advances chooses the size and offset the old one-pixel steps
// chose: texts of several faces (a fallback among them, a lone and a paired surrogate, an empty
// one), at resolutions from 72 to 1200 dpi, spans smaller, larger, wider and taller than the text,
// from starts below, at and above the answer, as an em or as a cell height.
TEST(TextShape, FitSpanFontChoosesWhatSteppingChose) {
  struct Face {
    const char* Name;
    uint32_t Style;
    TAlignment Alignment;
  };
  const Face faces[] = {{"DejaVu Sans", 0, taLeftJustify},
                        {"DejaVu Serif", cTextBold | cTextItalic, taRightJustify},
                        {"No Such Face Here", 0, taCenter}};
  const std::u16string texts[] = {u"Hello there", u"Line 07: the quick brown fox jumps", u"fff",
                                  u"W", u"", u"x\U0001F600", std::u16string(u"a") + char16_t(0xD800)};
  const double dpis[] = {72, 96, 150, 300, 600, 1200};
  const std::pair<double, double> boxes[] = {{1, 1}, {0.37, 1}, {0.9, 0.9}, {1.6, 1.6}, {3, 3},
                                             {5, 0.5}, {0.3, 4}, {1, 1.02}};
  int compared = 0, changed = 0;
  for (const Face& face : faces)
    for (const std::u16string& text : texts)
      for (double dpi : dpis) {
        TdtpTextShape t;
        t.SetFontName(face.Name);
        t.SetFontStyle(face.Style);
        t.SetAlignment(face.Alignment);
        t.SetFontHeight(3);
        const float dpm = static_cast<float>(dpi / 25.4);
        const int32_t cell = std::max(1, static_cast<int32_t>(std::lround(3 * dpm)));
        const gr32::TPoint natural = fonts::TFont(face.Name, -cell, face.Style).TextExtent(text);
        for (const auto& [fw, fh] : boxes) {
          TdtpTextSpan span(&t);
          span.SetSize(static_cast<float>(std::max(1, natural.X) * fw / dpm), static_cast<float>(natural.Y * fh / dpm));
          for (int32_t start : {-cell, cell, -cell / 3 - 1, -3 * cell, -1, 0, 2}) {
            float oldOffset = -7, newOffset = -7;
            auto old = reference::FitSpanFont(t, std::make_unique<fonts::TFont>(face.Name, start, face.Style), text,
                                              oldOffset, dpm, span);
            auto now = t.FitSpanFont(std::make_unique<fonts::TFont>(face.Name, start, face.Style), text, newOffset,
                                     dpm, span);
            ASSERT_NE(now, nullptr);
            ASSERT_EQ(now->GetHeight(), old->GetHeight())
                << face.Name << " " << rtl::Utf16ToUtf8(text) << " at " << dpi << " dpi, box " << fw << " x " << fh
                << ", start " << start;
            ASSERT_EQ(newOffset, oldOffset);
            ++compared;
            changed += now->GetHeight() != start;
          }
        }
      }
  EXPECT_GT(changed, compared / 2);  // most starts were not already the answer
}

// The one-pass paint, its fits kept between paints, gives the pixels of the paint that fitted
// every span afresh, drew it white on black and turned that into colour and alpha: random texts
// of several faces and styles (a missing face, overlapping italics, underline and strike-out,
// Polish letters and a character no face has), alignments, colours and resolutions, each shape
// painted again after random changes to what its fit depends on.
TEST(TextShape, OnePassPaintEqualsWhiteOnBlackTurnedIntoAlpha) {
  class TOldPaint : public TManyLineText {
   public:
    void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override {
      reference::TextShapePaintDIB(*this, bitmap, device);
    }
  };
  std::mt19937 random(34);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  const char* const names[] = {"DejaVu Sans", "DejaVu Serif", "No Such Face Here"};
  const std::u16string words[] = {
      u"Anna", u"Kowalska-Nowak", u"ffi",      u"\u0141\u00F3d\u017A", u"+48 601", u"@", u"W",
      u" ",    u"\U0001F600",     u"Architekt"};
  auto someText = [&] {
    std::u16string text;
    for (int n = pick(1, 6); n > 0; --n) {
      text += words[size_t(pick(0, 9))];
      text += pick(0, 4) == 0 ? u"\r\n" : u" ";
    }
    return text;
  };
  for (int round = 0; round < 40; ++round) {
    TManyLineText ours;
    TOldPaint old;
    const float points = static_cast<float>(pick(5, 30));
    for (TdtpTextShape* t : {static_cast<TdtpTextShape*>(&ours), static_cast<TdtpTextShape*>(&old)}) {
      t->SetFontName(names[round % 3]);
      t->SetFontHeightPts(points);
    }
    float dpm = static_cast<float>(pick(72, 1200) / 25.4);
    for (int paint = 0; paint < 4; ++paint) {
      // What changes between paints: each a random half of the time, the first paint all.
      const bool all = paint == 0;
      const std::u16string text = someText();
      const uint32_t style = uint32_t(pick(0, 15));
      const auto alignment = TAlignment(pick(0, 2));
      const TColor colour = TColor(random() & 0xFFFFFF);
      const float height = static_cast<float>(pick(5, 30));
      const bool newText = all || pick(0, 1), newStyle = all || pick(0, 1), newAlignment = all || pick(0, 1),
                 newColour = all || pick(0, 1), newHeight = pick(0, 3) == 0;
      if (pick(0, 3) == 0) dpm = static_cast<float>(pick(72, 1200) / 25.4);
      for (TdtpTextShape* t : {static_cast<TdtpTextShape*>(&ours), static_cast<TdtpTextShape*>(&old)}) {
        if (newText) t->SetText(text);
        if (newStyle) t->SetFontStyle(style);
        if (newAlignment) t->SetAlignment(alignment);
        if (newColour) t->SetFontColor(colour);
        if (newHeight) t->SetFontHeightPts(height);
      }
      gr32::TBitmap32 a, b;
      rendered(ours, dpm, a);
      rendered(old, dpm, b);
      ASSERT_EQ(a.GetWidth(), b.GetWidth());
      ASSERT_EQ(a.GetHeight(), b.GetHeight());
      ASSERT_TRUE(std::equal(a.GetBits(), a.GetBits() + int64_t(a.GetWidth()) * a.GetHeight(), b.GetBits()))
          << "round " << round << " paint " << paint << " " << rtl::Utf16ToUtf8(ours.GetText()) << " at "
          << dpm * 25.4 << " dpi";
    }
  }
}

// The cache is not cleared before the text is drawn, since the text clears it to its colour
// first: the same pixels as clearing it, through the cache and a shadow, at several sizes.
TEST(TextShape, AnUnclearedCacheGivesThePixelsOfAClearedOne) {
  class TClearedFirst : public TManyLineText {
   public:
    bool PaintDIBSetsEveryPixel() const override { return false; }
  };
  TManyLineText fast;
  TClearedFirst cleared;
  for (TdtpTextShape* t : {static_cast<TdtpTextShape*>(&fast), static_cast<TdtpTextShape*>(&cleared)}) {
    t->SetFontName("DejaVu Sans");
    t->SetFontColor(0x2050A0);
    t->SetText(u"Anna Kowalska\r\n+48 600 000 000");
    auto* shadow = static_cast<TdtpShadowEffect*>(t->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    shadow->SetDeltaX(0.6f);
    shadow->SetDeltaY(0.6f);
  }
  for (int32_t width : {37, 180, 611}) {
    gr32::TBitmap32 a, b;
    fast.ExportShapeToBitmap(&a, width, width / 3, dtPrinter);
    cleared.ExportShapeToBitmap(&b, width, width / 3, dtPrinter);
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    EXPECT_TRUE(std::equal(a.GetBits(), a.GetBits() + int64_t(a.GetWidth()) * a.GetHeight(), b.GetBits())) << width;
  }
}

}  // namespace
}  // namespace vistrel
