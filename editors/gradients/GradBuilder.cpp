/*
 * Shows a gradient model in a dialog and turns mouse and control input into edits of it. The
 * strips and stop controls call the model's editing methods and then Changed, which has the model
 * work out its control state, copies that into the widgets and schedules repaints. Painting reads
 * the model afresh, so the strips hold no handles of their own. The model belongs to the caller
 * and is edited in place, so it must outlive the window, and edits made before Cancel stay in it.
 */
#include "editors/gradients/GradBuilder.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorSelect.h"
#include "editors/gradients/GradientInlayRules.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/GradientSources.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;
// Red sits in the lowest byte of a TColor and blue in the third, so 0xFF8000 becomes red 0, green
// 128, blue 255.
QColor qcolor(vcl::TColor c) {
  const uint32_t rgb = vcl::ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The 400 x 50 preview over a chessboard.
class TGradPreview : public QWidget {
 public:
  TGradPreview(TGradBuilderRules& rules, QWidget* parent) : QWidget(parent), FRules(rules) {
    setObjectName("ImageEnView1");
    setFixedSize(400, 50);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The squares go down first so that they show through wherever the picture is transparent.
    for (int y = 0; y < height(); y += 8)
      for (int x = 0; x < width(); x += 8) p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
    gr32::TBitmap32 picture;
    FRules.PaintPreview(picture);
    // QImage wraps the bitmap's memory without copying it, so picture has to live until drawImage
    // has returned.
    const QImage image(reinterpret_cast<const uchar*>(picture.GetBits()), picture.GetWidth(), picture.GetHeight(),
                       picture.GetWidth() * 4, QImage::Format_ARGB32);
    p.drawImage(0, 0, image);
  }

 private:
  TGradBuilderRules& FRules;
};

QSpinBox* spin(QWidget* parent, const char* name, int32_t max, int32_t step) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(0, max);
  s->setSingleStep(step);
  s->setEnabled(false);
  return s;
}

}  // namespace

// --- Strips ---------------------------------------------------------------------------------------

TGradStripView::TGradStripView(TGradBuilder& form, TGradStrip strip, QWidget* parent)
    : QWidget(parent), FForm(form), FStrip(strip) {
  setObjectName(strip == TGradStrip::gsColor ? "Panel2" : "sPanel2");
  setFixedSize(416, 27);
  setMouseTracking(true);
}

int32_t TGradStripView::HandleAt(const QPoint& at) const {
  const auto& list = FStrip == TGradStrip::gsColor ? FForm.FRules.ColorHandles() : FForm.FRules.OpacityHandles();
  // Runs from the last handle down because paintEvent draws later handles on top, so the one the
  // user sees is the one hit. A handle with Left 103 covers x 103 to 110 and, in a strip 27 high,
  // y 5 to 21.
  for (int32_t i = int32_t(list.size()) - 1; i >= 0; --i)
    if (QRect(list[size_t(i)].Left, 5, 8, height() - 10).contains(at)) return i;
  return -1;
}

void TGradStripView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().dark().color());
  // A one-pixel outline covers one pixel more than the rectangle's width and height, so it is
  // shrunk by one to keep the right and bottom edges inside.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawLine(7, height() / 2, 7 + 400, height() / 2);
  const TGradBuilderRules& rules = FForm.FRules;
  const auto& list = FStrip == TGradStrip::gsColor ? rules.ColorHandles() : rules.OpacityHandles();
  const auto selected = rules.Selected();
  for (int32_t i = 0; i < int32_t(list.size()); ++i) {
    const TGradPoint& h = list[size_t(i)];
    const QRect r(h.Left, 5, 8, height() - 10);
    p.fillRect(r, qcolor(h.Color));
    const bool chosen = selected && selected->first == FStrip && selected->second == i;
    p.setPen(QPen(chosen ? QColor(0x00, 0x80, 0xFF) : Qt::black, chosen ? 2 : 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void TGradStripView::mousePressEvent(QMouseEvent* event) {
  TGradBuilderRules& rules = FForm.FRules;
  const int32_t at = HandleAt(event->position().toPoint());
  if (at >= 0) {
    if (event->button() == Qt::LeftButton) {
      rules.BeginDrag(FStrip, at, int32_t(event->globalPosition().x()));
      // BeginDrag refuses the two ends, so the model is asked before the cursor promises a move.
      if (rules.Dragging()) setCursor(Qt::SizeHorCursor);
    } else {
      rules.Select(FStrip, at);
    }
    FForm.Changed();
    // Only colour handles carry the menu.
    if (event->button() == Qt::RightButton && FStrip == TGradStrip::gsColor) {
      FForm.Delete1->setEnabled(rules.CanDelete());
      // popup returns at once; the choice comes later through the actions' triggered signals and
      // acts on the handle selected above.
      FForm.PopupMenu1->popup(event->globalPosition().toPoint());
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A click at x 107 is place 100; the new handle gets Left 103 and spans 103 to 110, around the
  // click.
  if (FStrip == TGradStrip::gsColor)
    rules.ClickColorStrip(PlaceOf(event->position().toPoint()));
  else
    rules.ClickOpacityStrip(PlaceOf(event->position().toPoint()));
  FForm.Changed();
}

void TGradStripView::mouseMoveEvent(QMouseEvent* event) {
  TGradBuilderRules& rules = FForm.FRules;
  // Mouse tracking also delivers moves with no button down, which must not shift a handle.
  if (!rules.Dragging()) return;
  rules.DragTo(int32_t(event->globalPosition().x()));
  FForm.Changed();
}

void TGradStripView::mouseReleaseEvent(QMouseEvent*) {
  if (!FForm.FRules.Dragging()) return;
  FForm.FRules.EndDrag();
  unsetCursor();
}

// --- The form -------------------------------------------------------------------------------------

TGradBuilder::TGradBuilder(TGradBuilderRules& builder, QWidget* parent) : QDialog(parent), FRules(builder) {
  setObjectName("GradBuilder");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* column = new QVBoxLayout(this);
  ImageEnMGrad2 = new QListWidget(this);
  ImageEnMGrad2->setObjectName("ImageEnMGrad2");
  ImageEnMGrad2->setViewMode(QListView::IconMode);
  ImageEnMGrad2->setIconSize(QSize(36, 36));
  ImageEnMGrad2->setGridSize(QSize(36 + 2 * 8, 36 + 2 * 8));
  ImageEnMGrad2->setResizeMode(QListView::Adjust);
  ImageEnMGrad2->setMovement(QListView::Static);
  ImageEnMGrad2->setFixedHeight(2 * 52 + 8);
  ImageEnMGrad2->setStyleSheet("QListWidget::item:selected { border: 4px solid #FF8000; }");
  column->addWidget(ImageEnMGrad2);

  lbOpacityStops = new QLabel(this);
  column->addWidget(lbOpacityStops);
  sPanel2 = new TGradStripView(*this, TGradStrip::gsOpacity, this);
  column->addWidget(sPanel2);
  auto* previewRow = new QHBoxLayout;
  // The margin lines the preview up with the strips: the handle at place 0 has Left 3 and is 8
  // wide, so its middle lies at 7.
  previewRow->setContentsMargins(7, 0, 0, 0);
  ImageEnView1 = new TGradPreview(FRules, this);
  previewRow->addWidget(ImageEnView1);
  previewRow->addStretch(1);
  column->addLayout(previewRow);
  Panel2 = new TGradStripView(*this, TGradStrip::gsColor, this);
  column->addWidget(Panel2);
  lbColorStops = new QLabel(this);
  column->addWidget(lbColorStops);

  auto* stops = new QGridLayout;
  lbColorLocation = new QLabel(this);
  lbColor = new QLabel(this);
  lbOpacityLocation = new QLabel(this);
  lbOpacity = new QLabel(this);
  slcolor1 = spin(this, "slcolor1", 100, 1);
  scolorsel1 = new TsColorSelectEx(this);
  scolorsel1->setObjectName("scolorsel1");
  scolorsel1->SetImgWidth(100);
  scolorsel1->SetImgHeight(19);
  scolorsel1->SetColorValue(vcl::clBlack);
  scolorsel1->setEnabled(false);
  sBitBtn1 = new QPushButton(this);
  sBitBtn1->setObjectName("sBitBtn1");
  sBitBtn1->setEnabled(false);
  slopacity1 = spin(this, "slopacity1", 100, 1);
  sopacity1 = spin(this, "sopacity1", 100, 5);
  // Done before valueChanged is connected, so the start value does not reach the model as an edit.
  sopacity1->setValue(100);
  sBitBtn2 = new QPushButton(this);
  sBitBtn2->setObjectName("sBitBtn2");
  sBitBtn2->setEnabled(false);
  stops->addWidget(lbColorLocation, 0, 0);
  stops->addWidget(slcolor1, 0, 1);
  stops->addWidget(lbColor, 0, 2);
  stops->addWidget(scolorsel1, 0, 3);
  stops->addWidget(sBitBtn1, 0, 4);
  stops->addWidget(lbOpacityLocation, 1, 0);
  stops->addWidget(slopacity1, 1, 1);
  stops->addWidget(lbOpacity, 1, 2);
  stops->addWidget(sopacity1, 1, 3);
  stops->addWidget(sBitBtn2, 1, 4);
  column->addLayout(stops);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  sButton1 = new QPushButton(this);
  sButton1->setObjectName("sButton1");
  sButton1->setDefault(true);
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName("BitBtn1");
  buttons->addWidget(sButton1);
  buttons->addWidget(BitBtn1);
  column->addLayout(buttons);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  ChangeColor1 = PopupMenu1->addAction(QString());
  Delete1 = PopupMenu1->addAction(QString());
  PopupMenu1->setDefaultAction(ChangeColor1);

  connect(sButton1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(ChangeColor1, &QAction::triggered, this, [this] { ChangeColor(); });
  // One handler serves the menu and both buttons, as DeleteSelected works on the selected handle
  // of either strip and ignores an end.
  const auto remove = [this] {
    FRules.DeleteSelected();
    Changed();
  };
  connect(Delete1, &QAction::triggered, this, remove);
  connect(sBitBtn1, &QPushButton::clicked, this, remove);
  connect(sBitBtn2, &QPushButton::clicked, this, remove);
  // Both location boxes call SetLocation, which moves the selected handle on whichever strip it
  // is; the model leaves the other strip's box disabled.
  connect(slcolor1, &QSpinBox::valueChanged, this, [this](int v) {
    FRules.SetLocation(v);
    Changed();
  });
  connect(slopacity1, &QSpinBox::valueChanged, this, [this](int v) {
    FRules.SetLocation(v);
    Changed();
  });
  connect(sopacity1, &QSpinBox::valueChanged, this, [this](int v) {
    FRules.SetOpacity(v);
    Changed();
  });
  // OnChange is a plain callback, not a signal that blockSignals could hold back; while
  // showControls fills the button, the cleared ready flag is what makes SetColor ignore an edit.
  scolorsel1->OnChange = [this] {
    FRules.SetColor(scolorsel1->ColorValue());
    Changed();
  };
  connect(ImageEnMGrad2, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item) ChoosePreset(item->data(Qt::UserRole).toString().toStdString());
  });
  // A replaceable callback, so the colour can come from elsewhere than the dialog. The dialog is
  // made at first use and kept; on cancel nothing is written back to color.
  AskColor = [this](vcl::TColor& color) {
    if (!ColorDialog1) ColorDialog1 = std::make_unique<TsColorDialogEx>();
    ColorDialog1->SetColor(color);
    if (!ColorDialog1->Execute(this)) return false;
    color = ColorDialog1->GetColor();
    return true;
  };

  retranslate();
  fillPresets();
  // Showing the form: the parts rebuilt, then the direction of the array handed in (0 without).
  FRules.SetReady(false);
  // SetDirection ends in Reinit, which rebuilds the handles from the parts. The parts are
  // therefore derived from the handles first, or stops just loaded by LoadStops would be replaced
  // by those of the older parts.
  FRules.ReCalcData();
  const TsGradArray& current = FRules.CurrentArray();
  FRules.SetDirection(!current.empty() && current.front().Mode1 > 0 ? current.front().Mode1 : 0);
  FRules.SetReady(true);
  Changed();
}

// Defined here, where TsColorDialogEx is a complete type, as the unique_ptr member needs in order
// to delete it.
TGradBuilder::~TGradBuilder() = default;

void TGradBuilder::retranslate() {
  setWindowTitle(lc("gradbuild.Caption"));
  lbColorStops->setText(lc("gradbuild.ColorStops.Caption"));
  lbOpacityStops->setText(lc("gradbuild.OpacityStops.Caption"));
  lbColorLocation->setText(lc("gradbuild.Location.Caption"));
  lbOpacityLocation->setText(lc("gradbuild.Location.Caption"));
  lbColor->setText(lc("gradbuild.Color.Caption"));
  lbOpacity->setText(lc("gradbuild.Opacity.Caption"));
  sBitBtn1->setText(lc("gradbuild.Delete.Caption"));
  sBitBtn2->setText(lc("gradbuild.Delete.Caption"));
  ChangeColor1->setText(lc("gradbuild.ChangeColor.Caption"));
  Delete1->setText(lc("gradbuild.Delete.Caption"));
  sButton1->setText(lc("gradbuild.OK"));
  BitBtn1->setText(lc("gradbuild.Cancel.Caption"));
}

void TGradBuilder::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QDialog::changeEvent(event);
}

void TGradBuilder::fillPresets() {
  FillGradientGallery(*ImageEnMGrad2);
}

void TGradBuilder::ChoosePreset(const std::string& thumbnail) {
  try {
    // The file is read before the model is touched, so a read that throws leaves handles and parts
    // as they were.
    const TGradientPreset preset = ReadGradientPresetFile(WithFileExtension(thumbnail, ".vsg"));
    FRules.SetReady(false);
    LoadPresetIntoBuilder(FRules, preset);
  } catch (const std::exception& e) {
    if (OnError) OnError(e.what());
  }
  // Placed after the try block, so the model accepts edits again after a failure too.
  FRules.SetReady(true);
  Changed();
}

void TGradBuilder::ChangeColor() {
  const auto selected = FRules.Selected();
  // Opacity handles are greys that stand for a percentage, so a freely chosen colour is refused
  // for them.
  if (!selected || selected->first != TGradStrip::gsColor || !AskColor) return;
  vcl::TColor color = FRules.ColorHandles()[size_t(selected->second)].Color;
  if (!AskColor(color)) return;
  FRules.SetColor(color);
  Changed();
}

void TGradBuilder::showControls() {
  const TGradStopControls& c = FRules.Controls();
  const bool ready = FRules.Ready();
  // setValue would emit valueChanged and run Changed again from inside itself. The shown location
  // is also rounded down: Left 105 shows as 26, and writing 26 back would move the handle to 107.
  // Blocking the signals stops this, and clearing the ready flag makes the model ignore edits
  // meanwhile.
  FRules.SetReady(false);
  for (QSpinBox* s : {slcolor1, slopacity1, sopacity1}) s->blockSignals(true);
  slcolor1->setEnabled(c.ColorLocationEnabled);
  slcolor1->setValue(c.ColorLocation);
  scolorsel1->setEnabled(c.ColorEnabled);
  scolorsel1->SetColorValue(c.Color);
  sBitBtn1->setEnabled(c.ColorDeleteEnabled);
  slopacity1->setEnabled(c.OpacityLocationEnabled);
  slopacity1->setValue(c.OpacityLocation);
  sopacity1->setEnabled(c.OpacityEnabled);
  sopacity1->setValue(c.Opacity);
  sBitBtn2->setEnabled(c.OpacityDeleteEnabled);
  for (QSpinBox* s : {slcolor1, slopacity1, sopacity1}) s->blockSignals(false);
  FRules.SetReady(ready);
}

void TGradBuilder::Changed() {
  // Each of these two returns at once unless the selected handle is on its strip, so at most one
  // of them changes the control state.
  FRules.ReCalcControl();
  FRules.ReCalcControlAlpha();
  showControls();
  Panel2->update();
  sPanel2->update();
  ImageEnView1->update();
}

bool RunGradBuilder(TGradBuilderRules& builder, QWidget* parent) {
  TGradBuilder form(builder, parent);
  return form.exec() == QDialog::Accepted;
}

}  // namespace vistrel::editors
