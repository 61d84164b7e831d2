// test-label: textframes
// The text frames offscreen, driven as a person would: typed sizes, the font combo and its
// tooltip, a family no face has, the style buttons, the unedited exits of the text and the memo,
// the symbol appended, the wave edits' bad input, the curve angle, and the month names against
// glibc's stand-alone forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>
#include <filesystem>
#include <sstream>

#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/text/TextVariantFrames.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/editors/FrameFixture.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

using test::Coverage;
using test::LeaveFocus;
using test::PressKey;
using test::TypeAndEnter;
using test::TypeKeys;

// Adds to the shape fixture the host that the frames need when no main window is there. Its error
// text can be checked after a test.
struct TWidgetFixture : test::TFrameFixture {
  TStandaloneFrameHost host;

  // The font is fixed to DejaVu Sans so that the tests do not depend on the new-text font, which
  // some of them change. All texts are placed at the same spot and size.
  template <class T>
  T* text(const std::string& name, const std::string& value) {
    T* shape = add<T>(name, 10, 10, 40, 8);
    shape->SetFontName("DejaVu Sans");
    shape->SetText(rtl::Utf8ToUtf16(value));
    return shape;
  }
  // Add and prepare the shapes before calling this: it attaches the document, fills the frame and
  // then clears the undo list. The frame uses the fixture's host and document, so it must be
  // destroyed first, which holds for a local declared after the fixture.
  template <class F>
  std::unique_ptr<F> frame() {
    auto f = std::make_unique<F>(host);
    f->resize(300, 700);
    f->SetDocument(&doc);
    clearUndo();
    return f;
  }
};

TEST(TextFrames, ATypedSizeIsHeldToItsRangeAndTheStyleButtonsWriteTheirBit) {
  TWidgetFixture f;
  auto* a = f.text<TdtpTextShape>("A", "one");
  a->SetFontStyle(cTextBold | cTextItalic);
  auto* b = f.text<TdtpTextShape>("B", "two");
  // The focused text decides what the buttons show, so Bold starts checked although the second
  // text is plain.
  f.doc.SetFocusedShape(a);
  auto frame = f.frame<TfrTextShape>();
  EXPECT_EQ(frame->Title().text(), "Text shapes (2 items)");
  QLineEdit& size = frame->TextEdit(TTextEdit::teFontHeight).LineEdit();
  TypeAndEnter(size, "300");
  // The edit is rewritten with the held size, in the one-decimal form, and both texts get the same
  // 250.
  EXPECT_EQ(size.text(), "250.0");
  EXPECT_NEAR(a->GetFontHeightPts(), 250, 1e-3);
  EXPECT_NEAR(b->GetFontHeightPts(), 250, 1e-3);
  EXPECT_TRUE(frame->StyleButton(0).isChecked());
  frame->StyleButton(0).click();
  EXPECT_FALSE(frame->StyleButton(0).isChecked());
  EXPECT_EQ(a->GetFontStyle(), cTextItalic);
  // The click clears Bold in both texts. The second never had the bit and must not gain it from a
  // toggle of its own.
  EXPECT_EQ(b->GetFontStyle(), 0u);
  frame->AlignButton(2).click();
  // The index is the button's place in the row, so the expected alignment is compared by name and
  // not with the index.
  EXPECT_EQ(a->GetAlignment(), taRightJustify);
  EXPECT_TRUE(frame->AlignButton(2).isChecked());
  EXPECT_FALSE(frame->AlignButton(0).isChecked());
  // Differing texts: the edit is empty, and taking Enter in it untouched writes nothing.
  EXPECT_TRUE(frame->Text().text().isEmpty());
  // Enter and loss of focus are two separate ways out of the edit, and each could write the empty
  // text over both shapes.
  frame->Text().setFocus();
  PressKey(frame->Text(), Qt::Key_Return);
  LeaveFocus(frame->Text());
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "one");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "two");
  TypeAndEnter(frame->Text(), "both");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "both");
  // The host records errors that the frame reports; the text is printed if there is one.
  EXPECT_TRUE(f.host.LastError.empty()) << f.host.LastError;
}

TEST(TextFrames, AFamilyNoFaceHasIsKeptAsTypedAndDrawnByTheFallback) {
  TWidgetFixture f;
  auto* a = f.text<TdtpTextShape>("A", "Hello");
  auto* p = f.text<TdtpPolygonText>("P", "Hello");
  auto frame = f.frame<TfrPolygonText>();
  QLineEdit& name = *frame->FontName().lineEdit();
  // Selecting all first makes the typed name replace the old one instead of being added to it.
  name.selectAll();
  TypeKeys(name, "Zzyzx Display");
  PressKey(name, Qt::Key_Return);
  EXPECT_EQ(a->GetFontName(), "Zzyzx Display");
  EXPECT_EQ(p->GetFontName(), "Zzyzx Display");
  // The typed name also becomes the font of the next new text, even though no face has it.
  EXPECT_EQ(NewTextFontName, "Zzyzx Display");
  // The first text is deselected and the frame bound again, so the combo is filled from the
  // remaining shape and does not merely keep what was typed.
  f.doc.GetShapes(0)->SetSelected(false);
  frame->SetDocument(&f.doc);
  EXPECT_EQ(frame->FontName().currentText(), "Zzyzx Display");
  // The expected family is asked from the font matching at run time, because the fallback depends
  // on the fonts installed.
  const std::string fallback = fonts::MatchFont("Zzyzx Display", false, false).Family;
  EXPECT_EQ(frame->FontName().toolTip().toStdString(), "Drawn with " + fallback);
  // Both texts still have to leave marks when drawn; a name without a face must not give an empty
  // shape.
  EXPECT_GT(Coverage(*a), 10);
  EXPECT_GT(Coverage(*p), 10);
  // A family the configuration binds: the tooltip names the face really drawn.
  emit frame->FontName().textActivated("Arial");
  EXPECT_EQ(frame->FontName().toolTip().toStdString(),
            "Drawn with " + fonts::MatchFont("Arial", false, false).Family);
  // The shape keeps the requested name, while the tooltip tells which face stands in for it.
  EXPECT_EQ(p->GetFontName(), "Arial");
}

TEST(TextFrames, OutlineOffDisablesTheOutlineControls) {
  TWidgetFixture f;
  auto* a = f.text<TdtpTextShape>("A", "one");
  auto frame = f.frame<TfrTextShape>();
  EXPECT_FALSE(frame->OutlineColour().isEnabled());
  EXPECT_FALSE(frame->TextEdit(TTextEdit::teOutlineWidth).isEnabled());
  // One click switches the outline on in the shape and enables the controls that depend on it.
  frame->OutlineButton().click();
  EXPECT_TRUE(a->GetFontUseOutline());
  EXPECT_TRUE(frame->OutlineColour().isEnabled());
  // The colour dialog's OK: the button takes the colour and reports it.
  frame->OutlineColour().SetColorValue(0x123456);
  // The button's change handler is called by hand, since no dialog is opened in the test. It
  // passes the new colour on to the text.
  frame->OutlineColour().OnChange();
  EXPECT_EQ(a->GetFontOutlineColor(), 0x123456);
  EXPECT_EQ(a->GetBHandleEdgeColor(), 0x123456);
  // Text pasted into a number edit writes nothing.
  QLineEdit& width = frame->TextEdit(TTextEdit::teOutlineWidth).LineEdit();
  const float before = a->GetFontOutlineWidth();
  // The clipboard brings letters into the number edit in one go, without a key press for each
  // character.
  QApplication::clipboard()->setText("very wide");
  width.setFocus();
  width.selectAll();
  width.paste();
  PressKey(width, Qt::Key_Return);
  // The unreadable text is left in the edit for the user to correct; the shape keeps its old
  // width.
  EXPECT_EQ(width.text(), "very wide");
  EXPECT_FLOAT_EQ(a->GetFontOutlineWidth(), before);
  EXPECT_FALSE(frame->DataTable().isEnabled());
  // The font colour typed into the panel's hex edit (red first).
  QLineEdit& hex = *frame->FontColour().sEditHex();
  hex.selectAll();
  TypeKeys(hex, "FF0000");
  // The edit reads red, green, blue, but the stored number has red in its lowest byte. FF0000
  // therefore arrives as 0x0000FF.
  EXPECT_EQ(a->GetFontColor(), 0x0000FF);
}

TEST(TextFrames, TheRefreshOfSeveralTextsShowsTheFirstColourAndWritesNone) {
  TWidgetFixture f;
  auto* a = f.text<TdtpTextShape>("A", "one");
  a->SetFontColor(0x00AA00);
  auto* b = f.text<TdtpTextShape>("B", "two");
  b->SetFontColor(0x0000AA);
  // Focus makes the first text the one whose colour the panel takes.
  f.doc.SetFocusedShape(a);
  auto frame = f.frame<TfrTextShape>();
  EXPECT_EQ(frame->FontColour().sColorSelect()->ColorValue(), 0x00AA00);
  // Filling the panel sets its colour, and that must not count as a choice by the user. Otherwise
  // opening the frame would paint the second text in the first one's colour and leave an undo
  // step.
  EXPECT_EQ(b->GetFontColor(), 0x0000AA);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
}

TEST(TextVariantFrames, ASymbolIsAppendedAndDifferingTextsKeepTheirs) {
  TWidgetFixture f;
  auto* a = f.text<TdtpPolygonText>("A", "one");
  auto* b = f.text<TdtpPolygonText>("B", "two");
  auto frame = f.frame<TfrPolygonText>();
  // With differing texts there is no common text to edit or to append to, so both the edit and the
  // symbol button are off.
  EXPECT_FALSE(frame->Text().isEnabled());
  EXPECT_FALSE(frame->SymbolButton().isEnabled());
  EXPECT_TRUE(frame->Gap().isVisibleTo(frame.get()));
  // The handler is called directly, past the disabled button, and has to refuse by itself when the
  // texts differ.
  frame->mxSymbolDlg1InsertSymbol(0x61);
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "one");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "two");
  b->SetSelected(false);
  // Binding again after the deselection turns the controls back on for the single text and hides
  // the gap edit.
  frame->SetDocument(&f.doc);
  EXPECT_TRUE(frame->Text().isEnabled());
  EXPECT_FALSE(frame->Gap().isVisibleTo(frame.get()));
  // The byte is read in the Windows-1252 code page, where 0x80 is the euro sign U+20AC. It is
  // added after the existing text, in the shape as well as in the edit.
  frame->mxSymbolDlg1InsertSymbol(0x80);
  EXPECT_EQ(a->GetText(), u"one\u20AC");
  EXPECT_EQ(frame->Text().text().toStdU16String(), u"one\u20AC");
}

TEST(TextVariantFrames, TheCurveAngleShowsRoundedOnTheBarAndWholeInTheEdit) {
  TWidgetFixture f;
  auto* c = f.text<TdtpCurvedText>("C", "curve");
  c->SetCurveAngle(45.6f);
  auto frame = f.frame<TfrCurvedText>();
  // The bar holds whole numbers, so 45.6 is rounded to 46 there while the edit keeps the decimal.
  // Showing the rounded value must not be taken for a new angle.
  EXPECT_EQ(frame->TrackBar().value(), 46);
  EXPECT_EQ(frame->Angle().Text(), "45.6");
  TypeAndEnter(frame->Angle().LineEdit(), "30");
  EXPECT_FLOAT_EQ(c->GetCurveAngle(), 30);
  frame->Perspective().click();
  // The expected method is read from the box after the click, so the check holds whichever state
  // the box started in.
  EXPECT_EQ(c->GetTransformMethod(), frame->Perspective().isChecked() ? tmPoints : tmGlyphs);
}

TEST(TextVariantFrames, AWaveEditThatIsNoNumberIsMarkedAndWritesNothing) {
  TWidgetFixture f;
  auto* w = f.text<TdtpWavyText>("W", "wave");
  // The shape's 150 differs from the 100 the edit shows, so a write of the shown number in place
  // of the bad input would be noticed.
  w->GetWaveX().SetWaveLength(150);
  auto frame = f.frame<TfrWavyText>();
  TDecimalSpinEdit& length = frame->WaveEdit(TWaveEdit::weXLen);
  EXPECT_EQ(length.Text(), "100");
  TypeAndEnter(length.LineEdit(), "lots");
  EXPECT_TRUE(frame->Marked(TWaveEdit::weXLen));
  EXPECT_FLOAT_EQ(w->GetWaveX().GetWaveLength(), 150);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  // A valid number removes the mark and is written, even though it equals the one the edit showed
  // at the start.
  TypeAndEnter(length.LineEdit(), "100");
  EXPECT_FALSE(frame->Marked(TWaveEdit::weXLen));
  EXPECT_FLOAT_EQ(w->GetWaveX().GetWaveLength(), 100);
  // The up-down steps the shown number and writes it.
  PressKey(frame->WaveEdit(TWaveEdit::weYAmp).LineEdit(), Qt::Key_Up);
  EXPECT_FLOAT_EQ(w->GetWaveY().GetAmplitude(), 1);
}

TEST(TextVariantFrames, LeavingAnUneditedMemoWritesNothing) {
  TWidgetFixture f;
  auto* a = f.text<TdtpPolygonMemo>("A", "first\r\nmemo");
  auto* b = f.text<TdtpPolygonMemo>("B", "second");
  auto frame = f.frame<TfrMemoShape>();
  // The edit ends on the last differing memo's text.
  EXPECT_EQ(frame->Text().toPlainText().toStdString(), "second");
  EXPECT_TRUE(frame->SpacingGroup().isHidden());
  EXPECT_TRUE(frame->SymbolButton().isHidden());
  LeaveFocus(frame->Text());
  // Releasing Shift is a key event that changes no text, so it must not trigger a write either.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(&frame->Text(), &release);
  // The line break has to stay as the two characters it was; a round trip through the edit could
  // have changed it.
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "first\r\nmemo");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "second");
  frame->Text().selectAll();
  // The memo writes while typing, without Enter or loss of focus, and the one typed letter
  // replaces both texts.
  TypeKeys(frame->Text(), "x");
  EXPECT_EQ(rtl::Utf16ToUtf8(a->GetText()), "x");
  EXPECT_EQ(rtl::Utf16ToUtf8(b->GetText()), "x");
  TypeAndEnter(frame->LineHeight().LineEdit(), "5");
  // The typed 5 reaches the shape as 1.5.
  EXPECT_FLOAT_EQ(a->GetLineHeight(), 1.5f);
}

// glibc's stand-alone month names of a locale, compiled from the locales package into the build
// tree; empty when localedef or its sources are missing.
std::vector<std::string> glibcMonths(const std::string& locale) {
  // The compiled locales stay in this directory, and later runs use them again. localedef is
  // started when the locale's file is not there yet.
  const std::string dir = VISTREL_BINARY_DIR "/test-artefacts/locales";
  std::filesystem::create_directories(dir);
  std::string out;
  if (!std::filesystem::exists(dir + "/" + locale + ".UTF-8") &&
      !test::RunCommand("localedef -i " + locale + " -f UTF-8 " + dir + "/" + locale + ".UTF-8 2>&1", out))
    return {};
  // LOCPATH makes glibc look in that directory, so the locale need not be installed on the system.
  // The alt_mon keyword gives the stand-alone month names on one line, separated by semicolons.
  if (!test::RunCommand("LOCPATH=" + dir + " LC_ALL=" + locale + ".UTF-8 locale alt_mon", out)) return {};
  std::vector<std::string> names;
  // Trimming removes the line end, which would otherwise stay attached to the last name.
  std::istringstream in(rtl::Trim(out));
  for (std::string name; std::getline(in, name, ';');) names.push_back(name);
  return names;
}

TEST(TextVariantFrames, MonthNamesAreTheStandAloneFormsGlibcGives) {
  // Polish is the telling case: its month names take another form inside a date (stycznia) than
  // alone (styczeń). In English the two are the same.
  for (const char* locale : {"pl_PL", "en_US"}) {
    SCOPED_TRACE(locale);
    const std::vector<std::string> expected = glibcMonths(locale);
    // The skip returns from the whole test, so neither the second locale nor the final Polish
    // check runs after it.
    if (expected.empty()) GTEST_SKIP() << "no localedef or no locale sources (the locales package)";
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(LocaleMonthNames(QLocale(QString::fromLatin1(locale))), expected);
  }
  // One name is written out here, so the form is also checked against a fixed value and not just
  // against another library.
  EXPECT_EQ(LocaleMonthNames(QLocale(QLocale::Polish)).front(), "styczeń");
}

TEST(TextVariantFrames, TheMonthListShowsTheTagAndSetsTagAndName) {
  TWidgetFixture f;
  auto* m = f.text<TdtpPolygonText>("Month", "April");
  // The tag holds the month counted from zero, so 3 is April and selects the fourth entry of the
  // list.
  m->SetTag(3);
  auto frame = f.frame<TfrPolygonText>();
  EXPECT_FALSE(frame->Months().isHidden());
  EXPECT_TRUE(frame->Years().isHidden());
  EXPECT_EQ(frame->Months().currentIndex(), 3);
  EXPECT_EQ(frame->Months().count(), 12);
  // The signal is sent by hand because QComboBox emits activated for a choice by the user and not
  // when the index is set from code.
  emit frame->Months().activated(0);
  EXPECT_EQ(m->GetTag(), 0);
  // The text is compared with the list's own entry, so the test works in whatever language the
  // list is filled.
  EXPECT_EQ(rtl::Utf16ToUtf8(m->GetText()), frame->Months().itemText(0).toStdString());
}

}  // namespace
}  // namespace vistrel::editors
