// test-label: textframes
// The main window offscreen on a card of every text kind: each text changed through its frame as
// a person would (font, size, style, alignment, a symbol from the dialog, curve, Perspective,
// wave, line height), a new text given the last font, the design saved and read back by the kit,
// and every text painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontComboBox>
#include <QSlider>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "editors/text/SymbolDialog.h"
#include "editors/text/TextVariantFrames.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// The wait after the Enter key lets the window act on the value before the caller reads a frame or
// selects another shape.
void typeAndEnter(QLineEdit& edit, const std::string& text) {
  test::TypeAndEnter(edit, text);
  test::Settle();
}

// Waits until the window's shape frame is an F, then asks for it afresh; if it still is not one,
// the result is null, so callers assert it before the first use on each shape.
template <class F>
F* frameOf(TfrmMain& window) {
  test::WaitForEvents([&] { return dynamic_cast<F*>(window.Frames().ShapeFrame()) != nullptr; });
  return dynamic_cast<F*>(window.Frames().ShapeFrame());
}

// The cast is unchecked: the index must be that of a text shape, which holds for the whole card
// and for the text added below.
TdtpTextBaseShape& textOf(TdtpDocument& doc, int32_t index) {
  return *static_cast<TdtpTextBaseShape*>(doc.GetShapes(index));
}

TEST(TextFramesEndToEnd, EveryTextKindChangedThroughItsFrameIsSavedAndReadBack) {
  test::TempDir dir;
  // Set before the window is opened, so that the run uses a home inside the temporary directory.
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("texts.vsl");
  test::MakeTextCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  // The enum values serve as shape indexes from here on, and tcCount itself (8) becomes the index
  // of the text added later.
  ASSERT_EQ(doc.GetShapeCount(), test::tcCount);

  test::SelectOnly(doc, test::tcText);
  auto* text = frameOf<editors::TfrTextShape>(*window);
  ASSERT_NE(text, nullptr);
  // Setting the combo's text from code would not send textActivated, which Qt keeps for a user's
  // choice, so the signal is emitted by hand.
  emit text->FontName().textActivated("Liberation Serif");
  test::Settle();
  // 300 is more than the frame accepts: the edit then shows 250.0, and 250 is also what the file
  // must hold.
  typeAndEnter(text->TextEdit(editors::TTextEdit::teFontHeight).LineEdit(), "300");
  text = frameOf<editors::TfrTextShape>(*window);
  EXPECT_EQ(text->TextEdit(editors::TTextEdit::teFontHeight).LineEdit().text(), "250.0");
  text->StyleButton(0).click();
  test::Settle();
  text = frameOf<editors::TfrTextShape>(*window);
  text->AlignButton(2).click();
  test::Settle();
  // The next new text takes the font chosen last.
  auto fresh = std::make_unique<TdtpTextShape>();
  fresh->SetDocBounds(60, 40, 20, 6);
  // No font is set on this shape by hand; the style call alone must bring Liberation Serif at 250
  // points, checked after reading back.
  editors::ApplyNewTextStyle(fresh.get());
  fresh->SetText(u"New");
  doc.ShapeAdd(std::move(fresh));
  test::Settle();

  test::SelectOnly(doc, test::tcPolygon);
  auto* polygon = frameOf<editors::TfrPolygonText>(*window);
  ASSERT_NE(polygon, nullptr);
  // Queued before the click, because the dialog has to be worked from the event loop while it is
  // open. With the frame as context, the call is dropped if the frame goes first.
  QTimer::singleShot(0, polygon, [polygon] {
    editors::TmxSymbolDlg& dialog = polygon->SymbolDialog();
    EXPECT_EQ(dialog.FontName(), "DejaVu Sans");
    EXPECT_TRUE(dialog.SelectCode(0xA9));
    dialog.InsertButton().click();
    dialog.OkButton().click();
  });
  polygon->SymbolButton().click();
  test::Settle();
  EXPECT_EQ(textOf(doc, test::tcPolygon).GetText(), u"Poly\u00A9");

  test::SelectOnly(doc, test::tcCurved);
  auto* curved = frameOf<editors::TfrCurvedText>(*window);
  ASSERT_NE(curved, nullptr);
  typeAndEnter(curved->Angle().LineEdit(), "30");
  curved = frameOf<editors::TfrCurvedText>(*window);
  EXPECT_EQ(curved->TrackBar().value(), 30);
  // A click toggles the box, so it is made only when unchecked; the file must then give tmPoints.
  if (!curved->Perspective().isChecked()) curved->Perspective().click();
  test::Settle();

  test::SelectOnly(doc, test::tcWavy);
  auto* wavy = frameOf<editors::TfrWavyText>(*window);
  ASSERT_NE(wavy, nullptr);
  typeAndEnter(wavy->WaveEdit(editors::TWaveEdit::weXAmp).LineEdit(), "4");

  test::SelectOnly(doc, test::tcProjective);
  // The projective text is edited in the polygon text's frame; its style button 1 is italic, as
  // button 0 was bold above.
  auto* projective = frameOf<editors::TfrPolygonText>(*window);
  ASSERT_NE(projective, nullptr);
  projective->StyleButton(1).click();
  test::Settle();

  test::SelectOnly(doc, test::tcMemo);
  auto* memo = frameOf<editors::TfrMemoShape>(*window);
  ASSERT_NE(memo, nullptr);
  // The 5 typed here is read back from the file as a line height of 1.5.
  typeAndEnter(memo->LineHeight().LineEdit(), "5");
  EXPECT_TRUE(window->SaveAction().isEnabled());

  window->SaveAction().trigger();
  // Checked with no wait between, so the save must be complete when trigger returns.
  EXPECT_FALSE(doc.GetModified());
  {
    TdtpDocument saved;
    saved.SetBounds(0, 0, 400, 300);
    // Read into a second document, so the values checked come from the file and not from the
    // window's memory.
    ReadDesignFile(saved, design);
    ASSERT_EQ(saved.GetShapeCount(), test::tcCount + 1);
    const TdtpTextBaseShape& t = textOf(saved, test::tcText);
    EXPECT_EQ(t.GetFontName(), "Liberation Serif");
    EXPECT_NEAR(t.GetFontHeightPts(), 250, 1e-3);
    EXPECT_EQ(t.GetFontStyle(), cTextBold);
    EXPECT_EQ(t.GetAlignment(), taRightJustify);
    const TdtpTextBaseShape& added = textOf(saved, test::tcCount);
    EXPECT_EQ(added.GetFontName(), "Liberation Serif");
    EXPECT_NEAR(added.GetFontHeightPts(), 250, 1e-3);
    EXPECT_EQ(textOf(saved, test::tcPolygon).GetText(), u"Poly\u00A9");
    const auto& c = static_cast<const TdtpCurvedText&>(textOf(saved, test::tcCurved));
    EXPECT_FLOAT_EQ(c.GetCurveAngle(), 30);
    EXPECT_EQ(c.GetTransformMethod(), tmPoints);
    EXPECT_FLOAT_EQ(static_cast<const TdtpWavyText&>(textOf(saved, test::tcWavy)).GetWaveX().GetAmplitude(), 4);
    EXPECT_EQ(textOf(saved, test::tcProjective).GetFontStyle(), cTextItalic);
    EXPECT_FLOAT_EQ(textOf(saved, test::tcMemo).GetLineHeight(), 1.5f);
    for (int32_t i = 0; i < saved.GetShapeCount(); ++i) {
      SCOPED_TRACE(saved.GetShapes(i)->GetName());
      // Covers the Year and Month texts too, which no step above changed.
      EXPECT_GT(test::Coverage(*saved.GetShapes(i)), 10);
    }
  }
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
