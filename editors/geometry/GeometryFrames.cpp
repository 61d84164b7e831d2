/*
 * Builds the Qt controls of the geometry frames and connects them to the rules objects, which
 * decide what is written. A user's change runs inside Guarded to a rules method, which writes
 * through the binding; if the value returned differs from the one typed, the edit is corrected. In
 * the other direction UpdateFromShapes asks the rules for a view and puts it into the controls
 * without starting new writes. The line and corner frames extend the polygon frame: they call its
 * Retranslate and UpdateFromShapes before their own part, and insert their own box at
 * OwnControlsIndex.
 */
#include "editors/geometry/GeometryFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "editors/colour/ColorPanel.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "shapes/figures/dtpLineShape.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// Spin edits take any number typed; the frame's rules limit it and the edit shows the result. A
// typed value is applied by Enter or by leaving the edit, never digit by digit, so the refresh
// after a write does not rewrite what the user is still typing.
QDoubleSpinBox* spinEdit(QWidget* parent, const char* name, double step, int32_t decimals) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setKeyboardTracking(false);
  spin->setObjectName(name);
  // The range is wider than the fixed limits in the rules, so that the rules and not Qt do the
  // limiting: an outline width of 15 arrives as 15 and is shown again as 10.
  spin->setRange(0, 100000);
  spin->setSingleStep(step);
  spin->setDecimals(decimals);
  spin->setMinimumWidth(80);
  return spin;
}

void showValue(QDoubleSpinBox& spin, double value) {
  // Without the blocker, setValue would emit valueChanged, and showing a value would become a
  // write to the shapes.
  const QSignalBlocker hold(&spin);
  spin.setValue(value);
}

// The picture of each arrow style as the line draws it: 30 x 16 pixels, the head on the right.
QImage arrowPicture(int32_t style, const QColor& background) {
  constexpr int32_t w = 30, h = 16;
  constexpr float dpm = 4;
  TdtpEffectShape board;
  // At 4 pixels to the unit, 30 x 16 pixels make a board of 7.5 x 4 units. The line runs at height
  // 2 from 0.5 to 6.5, which leaves one unit at the right edge.
  board.SetDocBounds(0, 0, w / dpm, h / dpm);
  auto owned = std::make_unique<TdtpLineShape>();
  // The plain pointer is taken before the move, since owned is empty afterwards. The board then
  // owns the line, so the pointer is good as long as the board lives.
  TdtpLineShape* line = owned.get();
  board.ShapeAdd(std::move(owned));
  line->SetPoints(0, TFloatPoint{0.5f, h / dpm / 2});
  line->SetPoints(1, TFloatPoint{w / dpm - 1, h / dpm / 2});
  line->SetLineWidth(0.5f);
  line->SetFillColor(0);
  line->GetArrows(1)->SetStyle(static_cast<TdtpArrowStyle>(style));
  gr32::TBitmap32 bitmap;
  bitmap.SetSize(w, h);
  // The bitmap starts fully transparent, so the background filled into the image later shows
  // wherever the line draws nothing.
  bitmap.Clear(0);
  bitmap.SetCombineMode(gr32::cmMerge);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  board.PaintTo(bitmap, TFloatRect{0, 0, w / dpm, h / dpm}, device, true);
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(background);
  QPainter p(&image);
  // This QImage only wraps the bitmap's pixels, with rows of w * 4 bytes, so the bitmap must
  // outlive it. The returned image has pixels of its own.
  const QImage drawn(reinterpret_cast<const uchar*>(bitmap.GetBits()), w, h, w * 4, QImage::Format_ARGB32);
  p.drawImage(0, 0, drawn);
  return image;
}

}  // namespace

// --- TfrPolygonShape -----------------------------------------------------------------------------

TfrPolygonShape::TfrPolygonShape(IFrameHost& host, QWidget* parent) : TfrShape(host, parent), FPolygonRules(Binding()) {
  setObjectName("frPolygonShape");
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  chbUseFill = new QCheckBox(box);
  chbUseFill->setObjectName("chbUseFill");
  // The panel numbers run against the order on screen: sColorPanel2 holds the fill colour and
  // sColorPanel1 the outline colour.
  sColorPanel2 = new TsColorPanel(box);
  sColorPanel2->setObjectName("sColorPanel2");
  sColorPanel2->SetSwatchColors(PanelSwatchColors());
  Label10 = new QLabel(box);
  Label10->setObjectName("Label10");
  lbFillAlpha = new QLabel(box);
  lbFillAlpha->setObjectName("lbFillAlpha");
  lbFillAlpha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  trbFillAlpha = new QSlider(Qt::Horizontal, box);
  trbFillAlpha->setObjectName("trbFillAlpha");
  // The same 0 to 255 as in FillAlphaChanged, so its limiting never changes a slider position and
  // no correction is sent back.
  trbFillAlpha->setRange(0, 255);
  trbFillAlpha->setPageStep(16);
  chbUseOutline = new QCheckBox(box);
  chbUseOutline->setObjectName("chbUseOutline");
  sColorPanel1 = new TsColorPanel(box);
  sColorPanel1->setObjectName("sColorPanel1");
  sColorPanel1->SetSwatchColors(PanelSwatchColors());
  Label7 = new QLabel(box);
  Label7->setObjectName("Label7");
  edOutlineWidth = spinEdit(box, "edOutlineWidth", 0.1, 2);
  chbPreserveAspect = new QCheckBox(box);
  chbPreserveAspect->setObjectName("chbPreserveAspect");
  // A label and the control beside it share a row, so row is advanced only by the last widget
  // placed in it.
  int32_t row = 0;
  grid->addWidget(chbUseFill, row++, 0, 1, 2);
  grid->addWidget(sColorPanel2, row++, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(Label10, row, 0);
  grid->addWidget(lbFillAlpha, row++, 1);
  grid->addWidget(trbFillAlpha, row++, 0, 1, 2);
  grid->addWidget(chbUseOutline, row++, 0, 1, 2);
  grid->addWidget(sColorPanel1, row++, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(Label7, row, 0);
  grid->addWidget(edOutlineWidth, row++, 1, Qt::AlignRight);
  grid->addWidget(chbPreserveAspect, row++, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  Content().insertWidget(2, box);
  // The box stands at 2, so 3 is the place right below it, where a derived frame's box goes.
  FOwnIndex = 3;

  // Qt emits clicked for the user's action and not for setChecked, so a refresh does not come back
  // through these handlers.
  connect(chbUseFill, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPolygonRules.UseFillClicked(on); }); });
  connect(chbUseOutline, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPolygonRules.UseOutlineClicked(on); }); });
  connect(chbPreserveAspect, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPolygonRules.PreserveAspectClicked(on); }); });
  // A panel reports a change also when the refresh sets it; the rules ignore those.
  sColorPanel2->OnChange = [this] { Guarded([this] { FPolygonRules.FillColorChanged(sColorPanel2->CurrentColor()); }); };
  sColorPanel1->OnChange = [this] {
    Guarded([this] { FPolygonRules.OutlineColorChanged(sColorPanel1->CurrentColor()); });
  };
  connect(trbFillAlpha, &QSlider::valueChanged, this, [this](int value) {
    Guarded([this, value] { FPolygonRules.FillAlphaChanged(value); });
    // The number follows the user's change here; during a refresh UpdateFromShapes sets it.
    if (!Binding().IsUpdating()) lbFillAlpha->setText(QString::number(value));
  });
  // Press and release enclose the ticks of one drag, which makes them a single undo step. Moves by
  // keyboard come without these signals.
  connect(trbFillAlpha, &QSlider::sliderPressed, this, [this] { Binding().BeginDrag(); });
  connect(trbFillAlpha, &QSlider::sliderReleased, this, [this] { Binding().EndDrag(); });
  connect(edOutlineWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    Guarded([this, v] {
      const double shown = FPolygonRules.OutlineWidthChanged(v);
      // The edit is touched only when the rules limited the value.
      if (shown != v) showValue(*edOutlineWidth, shown);
    });
  });
  // Only this class's part can run here, because a derived frame's labels do not exist yet. Each
  // derived constructor calls its own Retranslate at its end.
  TfrPolygonShape::Retranslate();
}

void TfrPolygonShape::Retranslate() {
  TfrShape::Retranslate();
  chbUseFill->setText(lc("frpolygonshape.chbUseFill.Caption"));
  Label10->setText(lc("frpolygonshape.Label10.Caption"));
  chbUseOutline->setText(lc("frpolygonshape.chbUseOutline.Caption"));
  Label7->setText(lc("frpolygonshape.Label7.Caption"));
  chbPreserveAspect->setText(lc("frpolygonshape.chbPreserveAspect.Caption"));
  // Without shapes GeometryFrameTitle is empty and would wipe the title, so the title is left
  // alone then.
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(GeometryFrameTitle(Binding())));
}

void TfrPolygonShape::UpdateFromShapes() {
  TfrShape::UpdateFromShapes();
  const TPolygonFrameView view = FPolygonRules.Refresh();
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  // These blockers last to the end of the method. The colour panels are not among them; their
  // reports are ignored by the rules while the binding updates.
  const QSignalBlocker a(chbUseOutline), b(chbUseFill), c(chbPreserveAspect), d(trbFillAlpha);
  chbUseOutline->setChecked(view.UseOutline);
  // While the outline width itself is being written, the edit keeps what the user entered;
  // OutlineWidthChanged's caller corrects it afterwards if needed.
  if (!FPolygonRules.DontChange()) showValue(*edOutlineWidth, view.OutlineWidth);
  chbUseFill->setChecked(view.UseFill);
  sColorPanel1->SetCurrentColor(view.OutlineColor);
  sColorPanel2->SetCurrentColor(view.FillColor);
  trbFillAlpha->setValue(view.FillAlpha);
  // The slider's signal is blocked, so the number beside it has to be set by hand.
  lbFillAlpha->setText(QString::number(view.FillAlpha));
  chbPreserveAspect->setChecked(view.PreserveAspect);
}

// --- TfrLineShape --------------------------------------------------------------------------------

TfrLineShape::TfrLineShape(IFrameHost& host, QWidget* parent) : TfrPolygonShape(host, parent), FLineRules(Binding()) {
  setObjectName("frLineShape");
  // The check box is only hidden: the polygon frame still owns, translates and refreshes it.
  PreserveAspect().hide();
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  lbLineWidth = new QLabel(box);
  edLineWidth = spinEdit(box, "edLineWidth", 0.1, 2);
  grid->addWidget(lbLineWidth, 0, 0, 1, 3);
  grid->addWidget(edLineWidth, 0, 3, 1, 2, Qt::AlignRight);
  const QColor background = palette().color(QPalette::Base);
  for (int32_t a = 0; a < 2; ++a) {
    const auto i = static_cast<size_t>(a);
    // The line width takes row 0 and each arrow two rows: arrow 0 has rows 1 and 2, arrow 1 has
    // rows 3 and 4.
    const int32_t row = 1 + a * 2;
    FRowLabels[i] = new QLabel(box);
    FStyle[i] = new QComboBox(box);
    FStyle[i]->setObjectName(a == 0 ? "cbbArrow1Style" : "cbbArrow2Style");
    FStyle[i]->setIconSize(QSize(30, 16));
    // The items get pictures now and texts later in Retranslate. They are added before the signal
    // is connected, because Qt selects the first item added to an empty list and reports it, which
    // would otherwise reach ArrowStyleChanged as a choice.
    for (int32_t s = 0; s < kArrowStyleCount; ++s)
      FStyle[i]->addItem(QIcon(QPixmap::fromImage(arrowPicture(s, background))), QString());
    // The labels of both arrows lie in one array, W at i * 2 and L right after it: arrow 1 uses 2
    // and 3.
    FWLLabels[i * 2] = new QLabel("W", box);
    FWLLabels[i * 2 + 1] = new QLabel("L", box);
    FWidth[i] = spinEdit(box, a == 0 ? "edArrow1Width" : "edArrow2Width", 0.1, 2);
    FLength[i] = spinEdit(box, a == 0 ? "edArrow1Length" : "edArrow2Length", 0.1, 2);
    grid->addWidget(FRowLabels[i], row, 0);
    grid->addWidget(FStyle[i], row, 1, 1, 4);
    grid->addWidget(FWLLabels[i * 2], row + 1, 1);
    grid->addWidget(FWidth[i], row + 1, 2);
    grid->addWidget(FWLLabels[i * 2 + 1], row + 1, 3);
    grid->addWidget(FLength[i], row + 1, 4);
    connect(FStyle[i], &QComboBox::currentIndexChanged, this,
            [this, a](int index) { Guarded([this, a, index] { FLineRules.ArrowStyleChanged(a, index); }); });
    // The arrow number is captured by value, since the loop variable is gone when the signal
    // arrives.
    connect(FWidth[i], &QDoubleSpinBox::valueChanged, this, [this, a, i](double v) {
      Guarded([this, a, i, v] {
        if (const double shown = FLineRules.ArrowWidthChanged(a, v); shown != v) showValue(*FWidth[i], shown);
      });
    });
    connect(FLength[i], &QDoubleSpinBox::valueChanged, this, [this, a, i](double v) {
      Guarded([this, a, i, v] {
        if (const double shown = FLineRules.ArrowLengthChanged(a, v); shown != v) showValue(*FLength[i], shown);
      });
    });
  }
  grid->setColumnStretch(1, 1);
  Content().insertWidget(OwnControlsIndex(), box);
  connect(edLineWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    Guarded([this, v] {
      if (const double shown = FLineRules.LineWidthChanged(v); shown != v) showValue(*edLineWidth, shown);
    });
  });
  TfrLineShape::Retranslate();
}

void TfrLineShape::Retranslate() {
  TfrPolygonShape::Retranslate();
  lbLineWidth->setText(lc("frlineshape.lbLineWidth.Caption"));
  FRowLabels[0]->setText(lc("frlineshape.Arrow1.Caption"));
  FRowLabels[1]->setText(lc("frlineshape.Arrow2.Caption"));
  // The item's position serves as the caption index and as the style number, so items must not be
  // sorted or left out.
  for (QComboBox* list : FStyle)
    for (int32_t s = 0; s < kArrowStyleCount; ++s) list->setItemText(s, lc(ArrowStyleCaptions()[static_cast<size_t>(s)]));
}

void TfrLineShape::UpdateFromShapes() {
  TfrPolygonShape::UpdateFromShapes();
  const TLineFrameView view = FLineRules.Refresh();
  if (!view.Bound) return;
  if (view.LineWidth) {
    showValue(*edLineWidth, *view.LineWidth);
  } else {
    const QSignalBlocker hold(edLineWidth);
    // The bound lines have different widths, so the edit is shown empty. No width is written by
    // this, as the signal is blocked.
    edLineWidth->clear();
  }
  for (size_t a = 0; a < 2; ++a) {
    const QSignalBlocker hold(FStyle[a]);
    // An index of -1 leaves the list without a selection, which stands for lines with different
    // styles.
    FStyle[a]->setCurrentIndex(view.Style[a] ? *view.Style[a] : -1);
    showValue(*FWidth[a], view.ArrowWidth[a]);
    showValue(*FLength[a], view.ArrowLength[a]);
  }
}

// --- TfrRoundRectShape and TfrStarShape ----------------------------------------------------------

TfrCornerShape::TfrCornerShape(IFrameHost& host, TCornerFrameRules::TMode mode, QWidget* parent)
    : TfrPolygonShape(host, parent), FCornerRules(Binding(), mode), FMode(mode) {
  // This replaces the name the polygon frame's constructor has just set, so code that finds a
  // frame by name sees the derived one.
  setObjectName(mode == TCornerFrameRules::rrCorners ? "frRoundRectShape" : "frStarShape");
  // The star's refresh locks the aspect by itself, so the user gets no check box for it.
  if (mode == TCornerFrameRules::rrStar) PreserveAspect().hide();
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  lbFirst = new QLabel(box);
  lbSecond = new QLabel(box);
  // Whole numbers only, in steps of 1, for corners as well as for arms and indent.
  spwidth = spinEdit(box, "spwidth", 1, 0);
  spheight = spinEdit(box, "spheight", 1, 0);
  grid->addWidget(lbFirst, 0, 0);
  grid->addWidget(spwidth, 0, 1, Qt::AlignRight);
  grid->addWidget(lbSecond, 1, 0);
  grid->addWidget(spheight, 1, 1, Qt::AlignRight);
  grid->setColumnStretch(0, 1);
  Content().insertWidget(OwnControlsIndex(), box);
  // The signal's value is not used, because changed reads the edit itself; the flag tells it which
  // of the two edits to read.
  connect(spwidth, &QDoubleSpinBox::valueChanged, this, [this](double) { Guarded([this] { changed(true); }); });
  connect(spheight, &QDoubleSpinBox::valueChanged, this, [this](double) { Guarded([this] { changed(false); }); });
  TfrCornerShape::Retranslate();
}

void TfrCornerShape::Retranslate() {
  TfrPolygonShape::Retranslate();
  const bool corners = FMode == TCornerFrameRules::rrCorners;
  // FMode picks the captions as it picks the shape class in the rules, so the two edits mean
  // corner width and height or a star's arms and indent.
  lbFirst->setText(lc(corners ? "frroundrectshape.spwidth.Caption" : "frStarShape.spwidth.Caption"));
  lbSecond->setText(lc(corners ? "frroundrectshape.spheight.Caption" : "frStarShape.spheight.Caption"));
}

void TfrCornerShape::changed(bool first) {
  QDoubleSpinBox& spin = first ? *spwidth : *spheight;
  const std::optional<double> written = first ? FCornerRules.FirstChanged(spin.value()) : FCornerRules.SecondChanged(spin.value());
  // An empty result means the rules wrote nothing, for example during a refresh, and the edit then
  // stays as it is.
  if (written && *written != spin.value()) showValue(spin, *written);
}

void TfrCornerShape::UpdateFromShapes() {
  TfrPolygonShape::UpdateFromShapes();
  // Refresh runs before the DontChange test on purpose of its side effect: it stores the limits
  // for the next change even when the edits are left alone during their own write.
  const TCornerFrameView view = FCornerRules.Refresh();
  if (!view.Bound || FCornerRules.DontChange()) return;
  showValue(*spwidth, view.First);
  showValue(*spheight, view.Second);
}

// --- TfrExposedMetafile --------------------------------------------------------------------------

TfrExposedMetafile::TfrExposedMetafile(IFrameHost& host, QWidget* parent) : TfrShape(host, parent) {
  setObjectName("frExposedMetafile");
  chbPreserveAspect = new QCheckBox(this);
  chbPreserveAspect->setObjectName("chbPreserveAspect");
  Content().insertWidget(2, chbPreserveAspect);
  connect(chbPreserveAspect, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { MetafilePreserveAspectClicked(Binding(), on); }); });
  TfrExposedMetafile::Retranslate();
}

void TfrExposedMetafile::Retranslate() {
  TfrShape::Retranslate();
  // The caption is the polygon frame's, so one translation serves both check boxes.
  chbPreserveAspect->setText(lc("frpolygonshape.chbPreserveAspect.Caption"));
  // Unlike the polygon title, this one would not be empty without shapes; the test keeps the
  // metafile caption from appearing when none is bound.
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(MetafileFrameTitle(Binding())));
}

void TfrExposedMetafile::UpdateFromShapes() {
  TfrShape::UpdateFromShapes();
  const TdtpShape* first = GetShapes(0);
  if (!first) return;
  Title().setText(QString::fromStdString(MetafileFrameTitle(Binding())));
  const QSignalBlocker hold(chbPreserveAspect);
  // The mark shows the first bound shape's state whatever its class, while a click writes to the
  // metafiles alone.
  chbPreserveAspect->setChecked(first->GetPreserveAspect());
}

}  // namespace vistrel::editors
