// test-label: colourui
// The main window offscreen with a small frame on the frame base whose colour panel writes the
// rectangle's FillColor: the colour typed, taken from a swatch, chosen in the dialog with OK and
// then Cancel; saved and read back by the kit; one Undo gives the colour before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/FrameBase.h"
#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/PaletteFile.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// A fill frame as the shape frames will have one: the panel shows the focused shape's fill and
// writes a picked colour to every bound shape in one step.
class TFillFrame : public editors::TfrBase {
 public:
  TFillFrame(editors::IFrameHost& host, QWidget* parent) : TfrBase(host, parent) {
    Panel = new editors::TsColorPanel(this);
    Panel->SetSwatchColors(editors::PanelSwatchColors());
    Content().insertWidget(0, Panel);
    Panel->OnChange = [this] {
      if (Binding().IsUpdating() || Panel->IsPicking()) return;
      const vcl::TColor color = Panel->CurrentColor();
      Binding().Change([color](TdtpShape& shape) {
        if (auto* polygon = dynamic_cast<TdtpPolygonShape*>(&shape)) polygon->SetFillColor(color);
      });
    };
  }
  editors::TsColorPanel* Panel = nullptr;

 protected:
  void UpdateFromShapes() override {
    TfrBase::UpdateFromShapes();
    if (auto* polygon = dynamic_cast<TdtpPolygonShape*>(GetShapes(0)))
      Panel->SetCurrentColor(polygon->GetFillColor());
  }
};

TEST(ColourPanelEndToEnd, ColoursFromTheEditASwatchAndTheDialogAreSavedAndUndone) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto* rect = dynamic_cast<TdtpPolygonShape*>(doc.GetShapes(0));
  ASSERT_NE(rect, nullptr);
  doc.AddToSelection(rect);
  QApplication::processEvents();

  // The window's tab owns the frame.
  auto* frame = new TFillFrame(window->Frames(), &window->ShapeTab());
  frame->SetDocument(&doc);
  ASSERT_EQ(frame->ShapeCount(), 1);
  editors::TsColorPanel& panel = *frame->Panel;
  EXPECT_EQ(panel.CurrentColor(), 0x0000FF);
  doc.UndoClear();

  test::TypeOver(*panel.sEditHex(), "00FF00");
  EXPECT_EQ(rect->GetFillColor(), 0x00FF00);

  const int32_t swatch = 13;  // (0, 0, 255) in the panels' palette: $FF0000
  const editors::TSwatchRect r = panel.MainPal()->Grid().SwatchRect(swatch);
  test::Click(*panel.MainPal(), QPoint(r.Left + 2, r.Top + 2));
  const vcl::TColor swatchColor = panel.MainPal()->Grid().ColorOf(swatch);
  EXPECT_EQ(swatchColor, vcl::clBlue);
  EXPECT_EQ(rect->GetFillColor(), vcl::clBlue);

  editors::TsColorDialogEx dialog;
  panel.SetColorDialog(&dialog);
  vcl::TColor offered = 0x336699;
  bool ok = true;
  dialog.OnShow = [&](editors::TsColorDialogFormEx& form) {
    test::TypeOver(*form.sEditHex, QString::fromStdString(editors::HexTextOf(offered)));
    (ok ? form.sBitBtn1 : form.sBitBtn2)->click();
  };
  test::DoubleClick(*panel.sEditHex());
  EXPECT_EQ(rect->GetFillColor(), 0x336699);
  ok = false;
  offered = 0x000000;
  test::DoubleClick(*panel.sEditHex());
  EXPECT_EQ(rect->GetFillColor(), 0x336699);
  EXPECT_EQ(panel.CurrentColor(), 0x336699);

  window->SaveAction().trigger();
  EXPECT_FALSE(doc.GetModified());
  {
    TdtpDocument saved;
    ReadDesignFile(saved, design);
    ASSERT_EQ(saved.GetShapeCount(), 1);
    auto* back = dynamic_cast<TdtpPolygonShape*>(saved.GetShapes(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFillColor(), 0x336699);
  }

  doc.Undo();
  EXPECT_EQ(rect->GetFillColor(), vcl::clBlue);

  editors::TsColorPanel::PanelPaletteName().clear();
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
