/*
 * Runs the retouch dialog: it builds its controls in code, turns mouse input on the preview into
 * strokes or selections on a TRetouchEngine, and draws the engine's layer with the outlines on
 * top. FTools decides which panels show and what a press on the preview means, while FMapping,
 * shared by the preview, the navigator's frame and the scroll bars, converts between view and
 * picture pixels. A press sets up a stroke or a selection, moves extend it and the release
 * completes it; then the undo buttons and the thumbnail are refreshed. SetPicture makes the
 * engine, so the handlers that need a picture first test FEngine for null.
 */
#include "editors/retouch/RetouchWorkshop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/resources/dtpResource.h"
#include "editors/colour/ColorSelect.h"
#include "editors/retouch/RetouchBrushes.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

// Holds the replacement for the message dialogs, empty until SetRetouchMessageBox fills it. It is
// returned by reference so that the setter can assign to it, and as a function's static it exists
// before its first use.
std::function<void(const std::string&, bool)>& messageBox() {
  static std::function<void(const std::string&, bool)> show;
  return show;
}

using qt::lc;
// Builds the language key from the control's name: caption("btn_undo") looks up
// "redeye.btn_undo.Caption", so renaming a control here means renaming its key too.
QString caption(const char* control) { return lc(std::string("redeye.") + control + ".Caption"); }
QString hint(const char* control) { return lc(std::string("redeye.") + control + ".Hint"); }

constexpr int32_t kNavigatorW = 236;
constexpr int32_t kNavigatorH = 160;

// A track bar and its spin edit, each setting the other.
void mirror(QSlider* bar, QSpinBox* spin) {
  // The two connections do not run in circles, because Qt emits valueChanged only when the value
  // really changes: moving the bar from 20 to 35 sets the spin edit to 35, whose signal finds the
  // bar already there. Both need the same range, or one would clamp the other.
  QObject::connect(bar, &QSlider::valueChanged, spin, &QSpinBox::setValue);
  QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), bar, &QSlider::setValue);
}

// The range is set before the value because a new slider runs from 0 to 99: an opacity start of
// 100 set first would be cut to 99. Nothing is connected yet, so the start value triggers no
// handler.
QSlider* trackBar(QWidget* parent, const char* name, int lo, int hi, int start) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(lo, hi);
  bar->setValue(start);
  return bar;
}

// Range before value here as well, since a new spin box also stops at 99.
QSpinBox* spinEdit(QWidget* parent, const char* name, int lo, int hi, int start) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(lo, hi);
  spin->setValue(start);
  return spin;
}

// A click flips a checkable button's state by itself. The click handlers end in applyVisibility,
// which sets the checked states again from FTools, so the buttons of a group need no exclusive
// grouping.
QToolButton* toolButton(QWidget* parent, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setCheckable(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// Wraps the bitmap's pixels without copying them: the image is valid only while the bitmap lives
// and keeps its size, so a caller that keeps it must call copy(). RGB32 ignores the alpha byte,
// and a row is exactly width * 4 bytes.
QImage viewImage(const gr32::TBitmap32& bitmap) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.GetBits()), bitmap.GetWidth(), bitmap.GetHeight(),
                bitmap.GetWidth() * 4, QImage::Format_RGB32);
}

// Accepts the two corners in either order and takes in both pixels, with Right and Bottom
// exclusive. For a = (10, 20) and b = (4, 25) it gives 4, 20, 11, 26; a press without movement
// gives a 1 x 1 rectangle, never an empty one.
gr32::TRect spanOf(gr32::TPoint a, gr32::TPoint b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

}  // namespace

// Sends later messages to show instead of the Qt dialogs; an empty function brings the dialogs
// back.
void SetRetouchMessageBox(std::function<void(const std::string& message, bool error)> show) {
  messageBox() = std::move(show);
}

void ShowRetouchMessage(QWidget* parent, const std::string& message, bool error) {
  if (messageBox()) {
    messageBox()(message, error);
    return;
  }
  if (error)
    qt::ProgramWarning(parent, message);
  else
    qt::ProgramInformation(parent, message);
}

// --- the preview (ImageEnView2) ---

class TRetouchPreview : public QWidget {
 public:
  // Made before most of the dialog's controls exist, so the constructor only stores the owner; its
  // members are first used when events arrive.
  explicit TRetouchPreview(TRDworkshop1& owner) : QWidget(&owner), FOwner(owner) {
    setObjectName("ImageEnView2");
    // Moves must arrive with no button held as well, or the brush outline would not follow the
    // pointer.
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tells Qt not to clear the background first, which avoids flicker but obliges paintEvent to
    // cover all it is asked to paint, even without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  QPoint Pointer() const { return FPointer; }

 protected:
  // Draws from the bottom up: the picture with the selection's tint, the clone source's cross, the
  // brush outline, and last the shape being dragged. The overlays are never written into the
  // layer, so a repaint is enough to remove them.
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    if (!FOwner.FEngine) {
      painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
      return;
    }
    // Only what the event asks for is drawn afresh: a dab or the brush outline is a small part.
    const TRetouchSelection& sel = FOwner.FEngine->Selection();
    // QRect's right() and bottom() name the last pixel inside, while TRect's are exclusive, hence
    // the + 1: an event 5 pixels wide at x = 10 has right() 14 and gives an area from 10 to 15.
    const QRect r = e->rect();
    const gr32::TRect area{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    RenderPreview(FOwner.FEngine->Layer(), sel.HasSelection() ? &sel.Mask() : nullptr, FOwner.FMapping, FView,
                  &area);
    // The whole buffer is handed over, but the painter is clipped to the event's region, so only
    // the part just rendered reaches the screen.
    painter.drawImage(0, 0, viewImage(FView));
    const TPreviewMapping& m = FOwner.FMapping;
    const double scale = m.Zoom() / 100.0;
    if (FOwner.FEngine->HasCloneSource() && FOwner.FTools.Tool() == TRetouchTool::Clone) {
      const gr32::TPoint s = m.PictureToView(FOwner.FEngine->CloneSource());
      // The cross is drawn twice, a wide white one under a thin black one, so that it shows on
      // dark and light pictures alike. Its arms are 7 view pixels at any zoom.
      painter.setPen(QPen(Qt::white, 3));
      painter.drawLine(s.X - 7, s.Y, s.X + 7, s.Y);
      painter.drawLine(s.X, s.Y - 7, s.X, s.Y + 7);
      painter.setPen(QPen(Qt::black, 1));
      painter.drawLine(s.X - 7, s.Y, s.X + 7, s.Y);
      painter.drawLine(s.X, s.Y - 7, s.X, s.Y + 7);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (FOwner.FTools.BrushActive() && FInside) {
      // The radius is set in picture pixels and scaled to the view: 20 at 50 % draws a circle of
      // 10. The half pixel added below puts the centre in the middle of the pointer's pixel, and
      // the white ring lies one pixel outside the black one.
      const double r = FOwner.SpinEdit_BrushRadius->value() * scale;
      painter.setPen(QPen(Qt::white, 1));
      painter.drawEllipse(QPointF(FPointer) + QPointF(0.5, 0.5), r + 1, r + 1);
      painter.setPen(QPen(Qt::black, 1));
      painter.drawEllipse(QPointF(FPointer) + QPointF(0.5, 0.5), r, r);
    }
    if (FOwner.FSelecting) {
      painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      // The same span that previewRelease hands to the selection, so the dashed shape shows what a
      // release would select.
      const gr32::TRect r = spanOf(FOwner.FSelectStart, FOwner.FSelectEnd);
      const gr32::TPoint a = m.PictureToView({r.Left, r.Top}), b = m.PictureToView({r.Right, r.Bottom});
      const QRect box(QPoint(a.X, a.Y), QPoint(b.X, b.Y));
      switch (FOwner.FTools.Mouse()) {
        case TPreviewMouse::CircleSelect: painter.drawEllipse(box); break;
        case TPreviewMouse::RectangleSelect: painter.drawRect(box); break;
        case TPreviewMouse::Lasso: {
          QPolygon poly;
          for (const gr32::TPoint& p : FOwner.FLasso) {
            const gr32::TPoint v = m.PictureToView(p);
            poly << QPoint(v.X, v.Y);
          }
          // An open line: the edge from the last point back to the first is not drawn while the
          // button is held.
          painter.drawPolyline(poly);
          break;
        }
        default: break;
      }
    }
  }
  void resizeEvent(QResizeEvent*) override {
    // The mapping must know the new size before fit or the scroll bars compute anything from it.
    FOwner.FMapping.SetViewSize(width(), height());
    // A fitted picture stays fitted while the window finds its size.
    if (FOwner.FFitMode) FOwner.fit();
    FOwner.syncScrollBars();
  }
  void mousePressEvent(QMouseEvent* e) override {
    FPointer = e->position().toPoint();
    FOwner.previewPress(FPointer, e->button(), e->modifiers());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    FPointer = e->position().toPoint();
    // A move proves the pointer is here, so the outline appears even if no enter event came first.
    FInside = true;
    FOwner.previewMove(FPointer, e->buttons());
    // Runs after previewMove and with FPointer already set, so the outline is repainted at its new
    // place.
    if (FOwner.FTools.BrushActive()) updateOutline();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    FPointer = e->position().toPoint();
    FOwner.previewRelease(FPointer, e->button());
  }
  void enterEvent(QEnterEvent*) override { FInside = true; }
  void leaveEvent(QEvent*) override {
    // Cleared before updateOutline, which then works out an empty new place and so only wipes the
    // old outline.
    FInside = false;
    updateOutline();
  }
  void wheelEvent(QWheelEvent* e) override {
    // One wheel notch is 120 units and scrolls 60 view pixels, converted here to picture pixels:
    // at 200 % the step is 30. Turning the wheel away from the user gives +120, so dy is -30 and
    // the view moves up.
    const double step = 60.0 / (FOwner.FMapping.Zoom() / 100.0);
    const double dy = -e->angleDelta().y() / 120.0 * step, dx = -e->angleDelta().x() / 120.0 * step;
    FOwner.scrollBy(dx, dy);
  }

  // The brush outline where it was and where it is now.
  void updateOutline() {
    // Rounded up, with 4 pixels to spare for the outer ring, the pen and the half pixel shift:
    // radius 20 at 150 % gives 34. A smaller margin could leave traces of the ring behind.
    const int r = static_cast<int>(std::ceil(FOwner.SpinEdit_BrushRadius->value() * FOwner.FMapping.Zoom() / 100.0)) + 4;
    const QRect now = FInside ? QRect(FPointer - QPoint(r, r), FPointer + QPoint(r, r)) : QRect();
    // The old place is repainted to remove the outline and the new one to draw it. united()
    // ignores an empty rectangle, so entering and leaving need no case of their own.
    update(FOutline.united(now));
    FOutline = now;
  }

 private:
  TRDworkshop1& FOwner;
  gr32::TBitmap32 FView;
  QPoint FPointer;
  // Where the outline was last requested, kept because the radius, zoom or pointer may have
  // changed by the time it must be wiped.
  QRect FOutline;
  bool FInside = false;
};

// --- the navigator (ImageEnView1) ---

class TRetouchNavigator : public QWidget {
 public:
  explicit TRetouchNavigator(TRDworkshop1& owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
    setObjectName("ImageEnView1");
    setFixedSize(kNavigatorW, kNavigatorH);
  }

  // Renders the whole layer again, fitted to the navigator and without the selection mask. It must
  // be called after the layer's pixels change; a scroll or zoom of the preview only needs
  // update(), because that moves just the red frame.
  void Refresh() {
    if (!FOwner.FEngine) return;
    const gr32::TBitmap32& layer = FOwner.FEngine->Layer();
    FMapping.SetPictureSize(layer.GetWidth(), layer.GetHeight());
    FMapping.SetViewSize(width(), height());
    FMapping.SetZoom(FitZoom(layer.GetWidth(), layer.GetHeight(), width(), height()));
    FMapping.SetScroll(0, 0);
    gr32::TBitmap32 thumb;
    RenderPreview(layer, nullptr, FMapping, thumb);
    // copy() is needed because thumb, whose pixels viewImage merely points at, ends with this
    // method.
    FThumb = viewImage(thumb).copy();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, FThumb);
    if (!FOwner.FEngine) return;
    // The preview's visible part, in the navigator's pixels.
    const TPreviewMapping& m = FOwner.FMapping;
    const double s = FMapping.Zoom() / 100.0;
    // Clamped to the picture, since a view larger than the picture would otherwise give a frame
    // reaching beyond the thumbnail.
    const double x0 = std::max(0.0, m.ViewToPictureX(0)), y0 = std::max(0.0, m.ViewToPictureY(0));
    const double x1 = std::min<double>(m.PictureWidth(), m.ViewToPictureX(m.ViewWidth()));
    const double y1 = std::min<double>(m.PictureHeight(), m.ViewToPictureY(m.ViewHeight()));
    painter.setPen(QPen(Qt::red, 2));
    // Two mappings meet here: the span comes from the preview's, the position from the navigator's
    // own. With the navigator at 5 %, s is 0.05, and a visible span from 1000 to 2000 starts 50
    // pixels right of OriginX and is 50 wide.
    painter.drawRect(QRectF(FMapping.OriginX() + x0 * s, FMapping.OriginY() + y0 * s, (x1 - x0) * s, (y1 - y0) * s));
  }
  void mousePressEvent(QMouseEvent* e) override { centre(e->position()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) centre(e->position());
  }

 private:
  // Reads the point through the navigator's mapping and moves the preview's. syncScrollBars blocks
  // the bars' signals, so their handlers do not repaint and both views are updated here.
  void centre(QPointF at) {
    FOwner.FMapping.CenterOn(FMapping.ViewToPictureX(at.x()), FMapping.ViewToPictureY(at.y()));
    FOwner.syncScrollBars();
    FOwner.ImageEnView2->update();
    update();
  }

  TRDworkshop1& FOwner;
  // The navigator's own mapping, with the whole picture in view; FOwner.FMapping is the preview's
  // and must not be mixed up with it.
  TPreviewMapping FMapping;
  QImage FThumb;
};

// --- the window ---

TRDworkshop1::TRDworkshop1(QWidget* parent) : QDialog(parent) {
  setObjectName("RDworkshop1");
  setMinimumSize(790, 550);
  setWindowState(Qt::WindowMaximized);
  // The order matters: Retranslate and DownButton reach through the control pointers that build
  // fills in.
  build();
  Retranslate();
  // Chooses the starting tool and, through applyVisibility, hides the panels that do not belong to
  // it; until then none has been hidden.
  DownButton(TRetouchTool::Redeye);
}

TRDworkshop1::~TRDworkshop1() = default;

QWidget& TRDworkshop1::Preview() { return *ImageEnView2; }

void TRDworkshop1::build() {
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  root->addLayout(left, 1);

  grpPreview = new QGroupBox(this);
  grpPreview->setObjectName("Preview");
  auto* grid = new QGridLayout(grpPreview);
  grid->setSpacing(0);
  ImageEnView2 = new TRetouchPreview(*this);
  hScroll = new QScrollBar(Qt::Horizontal, grpPreview);
  vScroll = new QScrollBar(Qt::Vertical, grpPreview);
  // The preview was created as a child of the dialog; adding it to this grid makes it a child of
  // grpPreview.
  grid->addWidget(ImageEnView2, 0, 0);
  grid->addWidget(vScroll, 0, 1);
  grid->addWidget(hScroll, 1, 0);
  left->addWidget(grpPreview, 1);
  left->addWidget(buildBottomBar());
  // Each bar sets its own axis and passes the other one back unchanged. The handler uses
  // ImageEnView1, which buildToolPanel creates further down, so the bars must not change value
  // before build is done.
  connect(hScroll, &QScrollBar::valueChanged, this, [this](int v) {
    FMapping.SetScroll(v, FMapping.ScrollY());
    ImageEnView2->update();
    ImageEnView1->update();
  });
  connect(vScroll, &QScrollBar::valueChanged, this, [this](int v) {
    FMapping.SetScroll(FMapping.ScrollX(), v);
    ImageEnView2->update();
    ImageEnView1->update();
  });

  ToolPanel = new QScrollArea(this);
  ToolPanel->setObjectName("ToolPanel");
  ToolPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ToolPanel->setWidgetResizable(true);
  ToolPanel->setFrameShape(QFrame::NoFrame);
  ToolPanel->setWidget(buildToolPanel());
  root->addWidget(ToolPanel);
  // A first width from the height the dialog has now; resizeEvent works it out again for each new
  // height.
  const TToolPanelLayout panel = ToolPanelLayout(height());
  ToolPanel->setFixedWidth(panel.Width);
}

QWidget* TRDworkshop1::buildBottomBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  btn_undo = new QPushButton(bar);
  btn_undo->setObjectName("btn_undo");
  btn_redo = new QPushButton(bar);
  btn_redo->setObjectName("btn_redo");
  row->addWidget(btn_undo);
  row->addWidget(btn_redo);
  row->addSpacing(16);
  lblZoom = new QLabel(bar);
  row->addWidget(lblZoom);
  ZoomBar = trackBar(bar, "ZoomBar", kZoomMin, kZoomMax, kZoomStart);
  ZoomBar->setMinimumWidth(160);
  row->addWidget(ZoomBar, 1);
  lblZoomValue = new QLabel(bar);
  lblZoomValue->setObjectName("lblZoomValue");
  // Reserves room for a four-digit zoom, so the bar beside it does not change length as the number
  // of digits changes.
  lblZoomValue->setMinimumWidth(QFontMetrics(lblZoomValue->font()).horizontalAdvance("1000 %") + 4);
  row->addWidget(lblZoomValue);
  Zoom1001 = new QPushButton(bar);
  Zoom1001->setObjectName("Zoom1001");
  ZoomOut1 = new QPushButton("-", bar);
  ZoomOut1->setObjectName("ZoomOut1");
  ZoomIn1 = new QPushButton("+", bar);
  ZoomIn1->setObjectName("ZoomIn1");
  ZoomFit1 = new QPushButton(bar);
  ZoomFit1->setObjectName("ZoomFit1");
  for (QPushButton* b : {Zoom1001, ZoomOut1, ZoomIn1}) b->setMaximumWidth(48);
  for (QPushButton* b : {Zoom1001, ZoomOut1, ZoomIn1, ZoomFit1}) row->addWidget(b);
  row->addSpacing(24);
  btn_ok = new QPushButton(bar);
  btn_ok->setObjectName("btn_ok");
  btn_ok->setDefault(true);
  btn_close = new QPushButton(bar);
  btn_close->setObjectName("btn_close");
  row->addWidget(btn_ok);
  row->addWidget(btn_close);

  connect(btn_undo, &QPushButton::clicked, this, [this] { undoClick(); });
  connect(btn_redo, &QPushButton::clicked, this, [this] { redoClick(); });
  connect(ZoomBar, &QSlider::valueChanged, this, [this](int v) {
    // FZoomEcho is set while setZoom itself moves the bar. Without the test, a fitted zoom of 37.4
    // would come back as 37 and count as the user's choice, which ends the fit mode.
    if (!FZoomEcho) setZoom(v, true);
  });
  // Setting the bar alone is not enough: a fitted zoom of 100.3 already shows as 100 there, so no
  // signal would come and the picture would stay at 100.3. The direct call sets exactly 100 in
  // either case.
  connect(Zoom1001, &QPushButton::clicked, this, [this] { ZoomBar->setValue(100); setZoom(100, true); });
  // Steps from the bar's whole percentage; the bar's valueChanged then carries the new value to
  // setZoom.
  connect(ZoomIn1, &QPushButton::clicked, this, [this] { ZoomBar->setValue(ZoomIn(ZoomBar->value())); });
  connect(ZoomOut1, &QPushButton::clicked, this, [this] { ZoomBar->setValue(ZoomOut(ZoomBar->value())); });
  connect(ZoomFit1, &QPushButton::clicked, this, [this] { fit(); });
  connect(btn_ok, &QPushButton::clicked, this, [this] { okClick(); });
  connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
  return bar;
}

// Creates the groups of all tools at once, in the order they stand in the column; applyVisibility
// later shows those the chosen tool needs. Texts are left empty here and come from Retranslate.
QWidget* TRDworkshop1::buildToolPanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(2, 0, 2, 0);

  grpNavigator = new QGroupBox(panel);
  grpNavigator->setObjectName("Navigator");
  auto* navLayout = new QVBoxLayout(grpNavigator);
  ImageEnView1 = new TRetouchNavigator(*this, grpNavigator);
  navLayout->addWidget(ImageEnView1, 0, Qt::AlignHCenter);
  column->addWidget(grpNavigator);

  grpTools = new QGroupBox(panel);
  grpTools->setObjectName("Tools");
  auto* toolGrid = new QGridLayout(grpTools);
  // These numbers are cast to TRetouchTool and also name the buttons. Retranslate and
  // applyVisibility repeat the list by position, so the three must keep the same order and length.
  const int32_t mains[] = {1, 2, 3, 4, 5, 8};
  for (int i = 0; i < 6; ++i) {
    QToolButton* b = toolButton(grpTools, QString("tbtn_%1").arg(mains[i]));
    FToolButtons.push_back(b);
    // Two buttons to a row: i = 3 lands in row 1, column 1.
    toolGrid->addWidget(b, i / 2, i % 2);
    const auto tool = static_cast<TRetouchTool>(mains[i]);
    connect(b, &QToolButton::clicked, this, [this, tool] { DownButton(tool); });
  }
  column->addWidget(grpTools);

  // Adds the group to the column at once, so the order of the calls is the order on the screen.
  auto group = [&](const char* name) {
    auto* g = new QGroupBox(panel);
    g->setObjectName(name);
    column->addWidget(g);
    return g;
  };
  auto note = [](QGroupBox* g, const char* name) {
    auto* l = new QLabel(g);
    l->setObjectName(name);
    l->setWordWrap(true);
    (new QVBoxLayout(g))->addWidget(l);
    return l;
  };
  ToolRedEye = group("ToolRedEye");
  lblRedEye = note(ToolRedEye, "lblRedEye");
  ToolClone = group("ToolClone");
  lblClone = note(ToolClone, "lblClone");
  ToolRestore = group("ToolRestore");
  lblRestore = note(ToolRestore, "lblRestore");

  ToolErase = group("ToolErase");
  auto* eraseGrid = new QGridLayout(ToolErase);
  // Counts from 1 because i is the value cast to TEraseTool and part of the button's name, while
  // the grid position and FEraseButtons count from 0. applyVisibility and Retranslate add the 1
  // back.
  for (int i = 1; i <= 5; ++i) {
    QToolButton* b = toolButton(ToolErase, QString("tbtn_er%1").arg(i));
    FEraseButtons.push_back(b);
    eraseGrid->addWidget(b, (i - 1) / 2, (i - 1) % 2);
    const auto sub = static_cast<TEraseTool>(i);
    connect(b, &QToolButton::clicked, this, [this, sub] { DownTERButton(sub); });
  }
  ToolRetouch = group("ToolRetouch");
  auto* retouchGrid = new QGridLayout(ToolRetouch);
  // Counted from 1 like the erase buttons, here for TRetouchSubTool.
  for (int i = 1; i <= 6; ++i) {
    QToolButton* b = toolButton(ToolRetouch, QString("tbtn_rt%1").arg(i));
    FRetouchButtons.push_back(b);
    retouchGrid->addWidget(b, (i - 1) / 2, (i - 1) % 2);
    const auto sub = static_cast<TRetouchSubTool>(i);
    connect(b, &QToolButton::clicked, this, [this, sub] { DownRTButton(sub); });
  }

  ToolPaint = group("ToolPaint");
  auto* paintGrid = new QGridLayout(ToolPaint);
  lblColorPaint = new QLabel(ToolPaint);
  ColorPaint = new TsColorSelectEx(ToolPaint);
  ColorPaint->setObjectName("ColorPaint");
  ColorPaint->SetColorValue(vcl::clRed);
  ColorPaint->SetImgWidth(40);
  paintGrid->addWidget(lblColorPaint, 0, 0);
  paintGrid->addWidget(ColorPaint, 0, 1);
  lblBlendMode = new QLabel(ToolPaint);
  ComboBox_BlendMode2 = new QComboBox(ToolPaint);
  ComboBox_BlendMode2->setObjectName("ComboBox_BlendMode2");
  // Only the number of entries is fixed here. The entry's index is what startStroke passes to
  // StrokeBlendMode, so the order carries meaning and must match the Blend0 to Blend7 texts.
  for (int i = 0; i < 8; ++i) ComboBox_BlendMode2->addItem(QString());
  ComboBox_BlendMode2->setCurrentIndex(0);
  paintGrid->addWidget(lblBlendMode, 1, 0);
  paintGrid->addWidget(ComboBox_BlendMode2, 1, 1);
  CheckBox_LargeSteps = new QCheckBox(ToolPaint);
  CheckBox_LargeSteps->setObjectName("CheckBox_LargeSteps");
  CheckBox_RotateBrush = new QCheckBox(ToolPaint);
  CheckBox_RotateBrush->setObjectName("CheckBox_RotateBrush");
  paintGrid->addWidget(CheckBox_LargeSteps, 2, 0, 1, 2);
  paintGrid->addWidget(CheckBox_RotateBrush, 3, 0, 1, 2);

  BoxBrush = group("BoxBrush");
  auto* brushGrid = new QGridLayout(BoxBrush);
  // Fills in the member pointers through references and uses two grid rows per setting: the label
  // on row * 2, the bar and spin edit below it. Settings 0 to 2 therefore occupy grid rows 0 to 5,
  // and RadioBrush1 follows on row 6.
  auto addRow = [&](int row, QLabel*& label, QSlider*& bar, QSpinBox*& spin, const char* barName,
                    const char* spinName, int lo, int hi, int start) {
    label = new QLabel(BoxBrush);
    bar = trackBar(BoxBrush, barName, lo, hi, start);
    spin = spinEdit(BoxBrush, spinName, lo, hi, start);
    mirror(bar, spin);
    brushGrid->addWidget(label, row * 2, 0, 1, 2);
    brushGrid->addWidget(bar, row * 2 + 1, 0);
    brushGrid->addWidget(spin, row * 2 + 1, 1);
  };
  addRow(0, lblRadius, RadiusBar, SpinEdit_BrushRadius, "RadiusBar", "SpinEdit_BrushRadius", 1, 150, 20);
  addRow(1, lblFeather, FeatherBar, SpinEdit_BrushFeather, "FeatherBar", "SpinEdit_BrushFeather", 0, 100, 80);
  addRow(2, lblOpacity, OpacityBar, SpinEdit_BrushOpacity, "OpacityBar", "SpinEdit_BrushOpacity", 0, 100, 100);
  RadioBrush1 = new QGroupBox(BoxBrush);
  RadioBrush1->setObjectName("RadioBrush1");
  auto* kind = new QGridLayout(RadioBrush1);
  rbDefault = new QRadioButton(RadioBrush1);
  rbDefault->setObjectName("rbDefault");
  rbDefault->setChecked(true);
  rbFromFile = new QRadioButton(RadioBrush1);
  rbFromFile->setObjectName("rbFromFile");
  ImageEnView3 = new QLabel(RadioBrush1);
  ImageEnView3->setObjectName("ImageEnView3");
  ImageEnView3->setFixedSize(48, 48);
  ImageEnView3->setFrameShape(QFrame::Box);
  ImageEnView3->setAlignment(Qt::AlignCenter);
  LoadFile = new QPushButton(RadioBrush1);
  LoadFile->setObjectName("LoadFile");
  kind->addWidget(rbDefault, 0, 0);
  kind->addWidget(rbFromFile, 1, 0);
  kind->addWidget(ImageEnView3, 0, 1, 2, 1);
  kind->addWidget(LoadFile, 2, 0, 1, 2);
  brushGrid->addWidget(RadioBrush1, 6, 0, 1, 2);
  // toggled also fires when the button goes off, which needs no action: the brush picture is kept
  // for the next time.
  connect(rbFromFile, &QRadioButton::toggled, this, [this](bool on) {
    if (on) chooseBrushKind();
  });
  connect(LoadFile, &QPushButton::clicked, this, [this] {
    // By now FBrushPicture is set, so the toggled handler this triggers returns at once from
    // chooseBrushKind and opens no second dialog.
    if (loadBrushFile()) rbFromFile->setChecked(true);
  });

  BoxRedEye = group("BoxRedEye");
  sApply1 = new QPushButton(BoxRedEye);
  sApply1->setObjectName("sApply1");
  (new QVBoxLayout(BoxRedEye))->addWidget(sApply1);
  connect(sApply1, &QPushButton::clicked, this, [this] {
    if (!FEngine || !FEngine->Selection().HasSelection()) return;
    // Comes before Deselect, since the correction needs the selection that the line above has just
    // tested for.
    FEngine->RedEye();
    // The eye is shown as it now is, not under the selection's tint; the tool's next click
    // starts a new circle anyway.
    FEngine->Selection().Deselect();
    ImageEnView2->update();
    updateUndoButtons();
    refreshNavigator();
  });

  BoxWand = group("BoxWand");
  auto* wand = new QGridLayout(BoxWand);
  sSpeedButton1 = new QPushButton(BoxWand);
  sSpeedButton1->setObjectName("sSpeedButton1");
  sBitBtn1 = new QPushButton(BoxWand);
  sBitBtn1->setObjectName("sBitBtn1");
  sBitBtn3 = new QPushButton(BoxWand);
  sBitBtn3->setObjectName("sBitBtn3");
  wand->addWidget(sSpeedButton1, 0, 0, 1, 2);
  wand->addWidget(sBitBtn1, 1, 0);
  wand->addWidget(sBitBtn3, 1, 1);
  AutoApply = new QCheckBox(BoxWand);
  AutoApply->setObjectName("AutoApply");
  wand->addWidget(AutoApply, 2, 0, 1, 2);
  lblTolerance = new QLabel(BoxWand);
  MagicTolBar = trackBar(BoxWand, "MagicTolBar", 0, 100, 20);
  MagicWandTolerance1 = spinEdit(BoxWand, "MagicWandTolerance1", 0, 100, 20);
  mirror(MagicTolBar, MagicWandTolerance1);
  wand->addWidget(lblTolerance, 3, 0, 1, 2);
  wand->addWidget(MagicTolBar, 4, 0);
  wand->addWidget(MagicWandTolerance1, 4, 1);
  lblWandMode = new QLabel(BoxWand);
  // Handed to the magic wand as its Contiguous setting at the moment of the click; changing it
  // does not alter a selection already made.
  IEMagicWandMode1 = new QCheckBox(BoxWand);
  IEMagicWandMode1->setObjectName("IEMagicWandMode1");
  IEMagicWandMode1->setChecked(true);
  wand->addWidget(lblWandMode, 5, 0);
  wand->addWidget(IEMagicWandMode1, 5, 1);
  lblFeather2 = new QLabel(BoxWand);
  // Read by selectionChanged when an erase selection is completed, so moving it later leaves the
  // present mask as it is.
  FeatherBar2 = trackBar(BoxWand, "FeatherBar2", 0, 20, 1);
  sEdit1 = spinEdit(BoxWand, "sEdit1", 0, 20, 1);
  mirror(FeatherBar2, sEdit1);
  wand->addWidget(lblFeather2, 6, 0, 1, 2);
  wand->addWidget(FeatherBar2, 7, 0);
  wand->addWidget(sEdit1, 7, 1);
  connect(sSpeedButton1, &QPushButton::clicked, this, [this] {
    if (!FEngine || !FEngine->Selection().HasSelection()) return;
    FEngine->EraseApply();
    updateUndoButtons();
    refreshNavigator();
  });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] {
    if (!FEngine) return;
    // Changes the mask and not the layer, so repainting the preview is enough; the navigator's
    // thumbnail is drawn without the mask.
    FEngine->Selection().Invert();
    ImageEnView2->update();
  });
  connect(sBitBtn3, &QPushButton::clicked, this, [this] {
    if (!FEngine) return;
    FEngine->Selection().Deselect();
    ImageEnView2->update();
  });

  // Takes up the spare height, so the visible groups stay together at the top when others are
  // hidden.
  column->addStretch(1);
  return panel;
}

// Sets texts only and leaves values, checks and the current tool alone, so it can run at any time
// after build. A new control with a text needs its line here, or it stays blank.
void TRDworkshop1::Retranslate() {
  setWindowTitle(lc("redeye.Caption"));
  grpPreview->setTitle(caption("Preview"));
  grpNavigator->setTitle(caption("Navigator"));
  grpTools->setTitle(caption("Tools"));
  // In the order in which buildToolPanel filled FToolButtons; the loop indexes this list by button
  // position. These buttons show their hint text as their label too.
  const char* mains[] = {"tbtn_1", "tbtn_2", "tbtn_3", "tbtn_4", "tbtn_5", "tbtn_8"};
  for (size_t i = 0; i < FToolButtons.size(); ++i) {
    FToolButtons[i]->setText(hint(mains[i]));
    FToolButtons[i]->setToolTip(hint(mains[i]));
  }
  for (size_t i = 0; i < FEraseButtons.size(); ++i)
    FEraseButtons[i]->setText(lc("redeye.tbtn_er" + std::to_string(i + 1) + ".Caption"));
  for (size_t i = 0; i < FRetouchButtons.size(); ++i)
    FRetouchButtons[i]->setText(lc("redeye.tbtn_rt" + std::to_string(i + 1) + ".Caption"));
  ToolRedEye->setTitle(caption("ToolRedEye"));
  ToolClone->setTitle(caption("ToolClone"));
  ToolErase->setTitle(caption("ToolErase"));
  ToolRetouch->setTitle(caption("ToolRetouch"));
  ToolRestore->setTitle(caption("ToolRestore"));
  ToolPaint->setTitle(caption("ToolPaint"));
  lblRedEye->setText(caption("lblRedEye"));
  lblClone->setText(caption("lblClone"));
  lblRestore->setText(caption("lblRestore"));
  lblColorPaint->setText(caption("lblColorPaint"));
  lblBlendMode->setText(caption("lblBlendMode"));
  // Entries are renamed in place rather than cleared and added again, which keeps the chosen blend
  // mode.
  for (int i = 0; i < ComboBox_BlendMode2->count(); ++i)
    ComboBox_BlendMode2->setItemText(i, lc("redeye.Blend" + std::to_string(i)));
  CheckBox_LargeSteps->setText(caption("CheckBox_LargeSteps"));
  CheckBox_RotateBrush->setText(caption("CheckBox_RotateBrush"));
  BoxBrush->setTitle(caption("BoxBrush"));
  lblRadius->setText(caption("lblRadius"));
  lblFeather->setText(caption("lblFeather"));
  lblOpacity->setText(caption("lblOpacity"));
  RadioBrush1->setTitle(caption("RadioBrush1"));
  rbDefault->setText(lc("redeye.RadioBrush1.Item0"));
  rbFromFile->setText(lc("redeye.RadioBrush1.Item1"));
  LoadFile->setText(caption("LoadFile"));
  BoxRedEye->setTitle(caption("BoxRedEye"));
  sApply1->setText(caption("sApply1"));
  BoxWand->setTitle(caption("BoxWand"));
  sSpeedButton1->setText(caption("sSpeedButton1"));
  sBitBtn1->setText(caption("sBitBtn1"));
  sBitBtn3->setText(caption("sBitBtn3"));
  AutoApply->setText(caption("AutoApply"));
  lblTolerance->setText(caption("lblTolerance"));
  lblWandMode->setText(caption("lblWandMode"));
  IEMagicWandMode1->setText(caption("IEMagicWandMode1"));
  lblFeather2->setText(caption("lblFeather2"));
  btn_undo->setText(caption("btn_undo"));
  btn_redo->setText(caption("btn_redo"));
  lblZoom->setText(caption("lblZoom"));
  Zoom1001->setText(lc("redeye.Zoom1001.Text"));
  ZoomIn1->setToolTip(hint("ZoomIn1"));
  ZoomOut1->setToolTip(hint("ZoomOut1"));
  ZoomFit1->setText(caption("ZoomFit1"));
  btn_ok->setText(lc("dlgok"));
  btn_close->setText(caption("btn_close"));
}

void TRDworkshop1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

// Starts over with a new picture: the new engine replaces the old one together with its selection
// and undo state. May be called before the dialog is shown or while it is open.
void TRDworkshop1::SetPicture(const gr32::TBitmap32& picture) {
  FLayer0.SetSize(picture.GetWidth(), picture.GetHeight());
  FLayer0.Clear(gr32::clWhite32);
  FEngine = std::make_unique<TRetouchEngine>(picture);
  FEngine->Selection().SetSize(picture.GetWidth(), picture.GetHeight());
  // The callback captures this, which holds because the dialog owns the engine.
  FEngine->OnChanged = [this](const gr32::TRect& r) { pictureChanged(r); };
  FMapping.SetPictureSize(picture.GetWidth(), picture.GetHeight());
  // Asks for a new fit. A visible dialog does it at once; a hidden one leaves it to showEvent, as
  // its preview may not have its final size yet.
  FFitted = false;
  if (isVisible()) fit();
  updateUndoButtons();
  refreshNavigator();
}

// Without a picture this returns a shared empty bitmap, so callers need no null test. The
// reference to a real layer lasts only until the next SetPicture or the end of the dialog.
const gr32::TBitmap32& TRDworkshop1::Layer() const {
  static const gr32::TBitmap32 none;
  return FEngine ? FEngine->Layer() : none;
}

void TRDworkshop1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // okClick leaves the window transparent and the button off; both are undone here so that the
  // same dialog can be shown again.
  setWindowOpacity(1.0);
  btn_ok->setEnabled(true);
  // Fitted once the preview has its size.
  if (!FFitted) QTimer::singleShot(0, this, [this] {
      if (!FFitted) fit();
    });
}

void TRDworkshop1::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const TToolPanelLayout panel = ToolPanelLayout(height());
  ToolPanel->setFixedWidth(panel.Width);
  ToolPanel->setVerticalScrollBarPolicy(panel.VerticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// --- tools ---

void TRDworkshop1::DownButton(TRetouchTool tool) {
  // FTools must change first: the test below asks BrushActive about the new tool, not the one
  // being left.
  FTools.DownButton(tool);
  // Brush tools paint without a selection; red eye starts a new circle.
  if (FEngine && (FTools.BrushActive() || tool == TRetouchTool::Redeye)) FEngine->Selection().Deselect();
  applyVisibility();
}

void TRDworkshop1::DownRTButton(TRetouchSubTool sub) {
  FTools.DownRTButton(sub);
  applyVisibility();
}

void TRDworkshop1::DownTERButton(TEraseTool sub) {
  FTools.DownTERButton(sub);
  // Going to a selecting eraser keeps the mask; only the brush kind drops it.
  if (FEngine && FTools.BrushActive()) FEngine->Selection().Deselect();
  applyVisibility();
}

// Brings the whole panel in line with FTools, from the checked buttons to the preview's cursor. It
// keeps no state of its own, so it can be repeated freely, and it must follow each change made to
// FTools.
void TRDworkshop1::applyVisibility() {
  const TWorkshopVisibility v = FTools.Visibility();
  const int32_t mains[] = {1, 2, 3, 4, 5, 8};
  for (size_t i = 0; i < FToolButtons.size(); ++i)
    FToolButtons[i]->setChecked(static_cast<int32_t>(FTools.Tool()) == mains[i]);
  for (size_t i = 0; i < FEraseButtons.size(); ++i)
    FEraseButtons[i]->setChecked(static_cast<int32_t>(FTools.EraseTool()) == int32_t(i) + 1);
  for (size_t i = 0; i < FRetouchButtons.size(); ++i)
    FRetouchButtons[i]->setChecked(static_cast<int32_t>(FTools.RetouchTool()) == int32_t(i) + 1);
  ToolRedEye->setVisible(v.ToolRedEye);
  ToolClone->setVisible(v.ToolClone);
  ToolErase->setVisible(v.ToolErase);
  ToolRetouch->setVisible(v.ToolRetouch);
  ToolRestore->setVisible(v.ToolRestore);
  // Hiding this group also has an effect on strokes: startStroke counts the large steps and rotate
  // boxes only while they are visible.
  ToolPaint->setVisible(v.ToolPaint);
  BoxBrush->setVisible(v.BoxBrush);
  BoxRedEye->setVisible(v.BoxRedEye);
  BoxWand->setVisible(v.BoxWand);
  // The casts give the list a single element type, which a loop over different widget classes
  // needs.
  for (QWidget* w : {static_cast<QWidget*>(lblRadius), static_cast<QWidget*>(RadiusBar),
                     static_cast<QWidget*>(SpinEdit_BrushRadius)})
    w->setVisible(v.Radius);
  for (QWidget* w : {static_cast<QWidget*>(lblFeather), static_cast<QWidget*>(FeatherBar),
                     static_cast<QWidget*>(SpinEdit_BrushFeather)})
    w->setVisible(v.Feather);
  for (QWidget* w : {static_cast<QWidget*>(lblOpacity), static_cast<QWidget*>(OpacityBar),
                     static_cast<QWidget*>(SpinEdit_BrushOpacity)})
    w->setVisible(v.Opacity);
  RadioBrush1->setVisible(v.BrushKind);
  for (QWidget* w : {static_cast<QWidget*>(lblTolerance), static_cast<QWidget*>(MagicTolBar),
                     static_cast<QWidget*>(MagicWandTolerance1)})
    w->setVisible(v.WandTolerance);
  lblWandMode->setVisible(v.WandMode);
  IEMagicWandMode1->setVisible(v.WandMode);
  ImageEnView2->setCursor(FTools.BrushActive() ? Qt::CrossCursor : Qt::ArrowCursor);
  ImageEnView2->update();
}

void TRDworkshop1::chooseBrushKind() {
  // A picture loaded earlier is used again without asking; LoadFile is the way to choose another.
  if (FBrushPicture) return;
  // No brush picture yet: the dialog; cancelled, the kind goes back to "Default".
  if (!loadBrushFile()) rbDefault->setChecked(true);
}

// Returns true only when a new brush picture is in place. After a cancelled dialog or a file that
// cannot be used, the former picture and its thumbnail remain.
bool TRDworkshop1::loadBrushFile() {
  std::string file;
  // When set, this function stands in for the file dialog; an empty name from either counts as
  // cancelled.
  if (OnChooseBrushFile) {
    file = OnChooseBrushFile();
  } else {
    file = QFileDialog::getOpenFileName(this, lc("redeye.brushTitle"),
                                        QString::fromStdString(BrushesFolder(GetResourceProgramFolder())),
                                        lc("redeye.brushFilter"))
               .toStdString();
  }
  if (file.empty()) return false;
  TBrushLoadResult loaded = LoadBrushFile(file);
  if (!loaded.Picture) {
    ShowRetouchMessage(this, loaded.Message);
    return false;
  }
  FBrushPicture = loaded.Picture;
  const gr32::TBitmap32& b = *FBrushPicture;
  // Unlike viewImage this keeps the alpha channel, so the thumbnail shows the brush's
  // transparency. The image only borrows the pixels, which FBrushPicture keeps alive.
  QImage image(reinterpret_cast<const uchar*>(b.GetBits()), b.GetWidth(), b.GetHeight(), b.GetWidth() * 4,
               QImage::Format_ARGB32);
  ImageEnView3->setPixmap(QPixmap::fromImage(
      image.scaled(ImageEnView3->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  return true;
}

// --- the preview's mouse ---

void TRDworkshop1::previewPress(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (!FEngine || button != Qt::LeftButton) return;
  const gr32::TPoint p = FMapping.ViewToPicture({at.x(), at.y()});
  // Alt, or Ctrl where the window manager takes Alt with the mouse, chooses the clone source.
  if (modifiers & (Qt::AltModifier | Qt::ControlModifier)) {
    // Done whatever the tool, and no stroke or selection starts, although paintEvent shows the
    // cross only for the clone tool.
    FEngine->SetCloneSource(p);
    ImageEnView2->update();
    return;
  }
  switch (FTools.Mouse()) {
    case TPreviewMouse::BrushStrokes: startStroke(p); return;
    case TPreviewMouse::MagicWand: {
      TRetouchSelection& sel = FEngine->Selection();
      // The wand works on the press itself, with no dragging, so its settings are read now.
      // FSelecting stays false, and the release that follows does nothing.
      sel.Tolerance = MagicWandTolerance1->value();
      sel.Contiguous = IEMagicWandMode1->isChecked();
      sel.MagicWand(FEngine->Layer(), p);
      selectionChanged();
      return;
    }
    default:
      // The modes left over drag out a shape. The points are collected for each of them, but only
      // the lasso uses the list; the others need just the start and the end.
      FSelecting = true;
      FSelectStart = FSelectEnd = p;
      FLasso.assign(1, p);
      return;
  }
}

// Copies the controls into the engine's brush before the stroke begins. The move and release
// handlers do not read them again, so a change made during a stroke waits for the next one.
void TRDworkshop1::startStroke(gr32::TPoint at) {
  // A second press must not overwrite the brush of the stroke under way.
  if (FEngine->Stroking()) return;
  TRetouchBrush& brush = FEngine->Brush();
  brush.Mode = FTools.Mode();
  brush.Radius = SpinEdit_BrushRadius->value();
  brush.Feather = SpinEdit_BrushFeather->value();
  // The eraser shows no opacity, so a value left from another tool does not weaken it.
  brush.Opacity = FTools.Visibility().Opacity ? SpinEdit_BrushOpacity->value() : 100;
  // isVisible is false when the group around the box is hidden, so a box ticked for painting has
  // no influence on the other tools.
  brush.LargeSteps = CheckBox_LargeSteps->isVisible() && CheckBox_LargeSteps->isChecked();
  brush.BlendMode = StrokeBlendMode(FTools, ComboBox_BlendMode2->currentIndex());
  // A loaded picture stays in FBrushPicture while the default brush is chosen; null makes the
  // stroke do without it.
  brush.Picture = rbFromFile->isChecked() ? FBrushPicture : nullptr;
  brush.RotateBrush = CheckBox_RotateBrush->isVisible() && CheckBox_RotateBrush->isChecked();
  FEngine->SetPaintColor(ColorToColor32(ColorPaint->ColorValue()));
  if (FEngine->BeginStroke(at) == TRetouchEngine::TStrokeResult::NeedsCloneSource) {
    ShowRetouchMessage(this, CloneSourceMessage());
    return;
  }
  updateUndoButtons();
}

// Shared by strokes and selections. Moves without the left button end here and only shift the
// brush outline, which the preview handles itself.
void TRDworkshop1::previewMove(QPoint at, Qt::MouseButtons buttons) {
  if (!FEngine || !(buttons & Qt::LeftButton)) return;
  const gr32::TPoint p = FMapping.ViewToPicture({at.x(), at.y()});
  if (FEngine->Stroking()) {
    // No update call follows, since repainting is left to the OnChanged callback that SetPicture
    // ties to pictureChanged.
    FEngine->StrokeTo(p);
  } else if (FSelecting) {
    FSelectEnd = p;
    // Zoomed in, several view pixels fall on one picture pixel, about four in a row at 400 %, so a
    // point equal to the last one is not stored again.
    if (FLasso.empty() || !(FLasso.back() == p)) FLasso.push_back(p);
    ImageEnView2->update();
  }
}

void TRDworkshop1::previewRelease(QPoint at, Qt::MouseButton button) {
  if (!FEngine || button != Qt::LeftButton) return;
  if (FEngine->Stroking()) {
    // Takes the stroke to the point of release, which may lie beyond the last move event.
    FEngine->StrokeTo(FMapping.ViewToPicture({at.x(), at.y()}));
    FEngine->EndStroke();
    // Done here rather than on each move, as the thumbnail is rendered from the whole layer every
    // time.
    updateUndoButtons();
    refreshNavigator();
    return;
  }
  // Reached after presses that started no drag, such as a wand click or a choice of the clone
  // source.
  if (!FSelecting) return;
  FSelecting = false;
  FSelectEnd = FMapping.ViewToPicture({at.x(), at.y()});
  TRetouchSelection& sel = FEngine->Selection();
  const gr32::TRect r = spanOf(FSelectStart, FSelectEnd);
  switch (FTools.Mouse()) {
    case TPreviewMouse::CircleSelect: sel.Circle(r); break;
    case TPreviewMouse::RectangleSelect: sel.Rectangle(r); break;
    case TPreviewMouse::Lasso:
      FLasso.push_back(FSelectEnd);
      // Fewer than three points enclose no area. A plain click gives two, the press and the
      // release, and so leaves the present mask alone.
      if (FLasso.size() >= 3) sel.Lasso(FLasso);
      break;
    default: break;
  }
  FLasso.clear();
  selectionChanged();
}

// Follows a wand click or a finished shape. For the selecting erasers a non-empty selection is
// passed on to the engine with its settings; for other tools it is merely shown and waits for a
// button.
void TRDworkshop1::selectionChanged() {
  if (FTools.EraseSelectionActive() && FEngine->Selection().HasSelection()) {
    // Both settings must be in the selection before ApplySelection runs.
    FEngine->Selection().Feather = sEdit1->value();
    FEngine->Selection().AutoApply = AutoApply->isChecked();
    FEngine->ApplySelection();
    updateUndoButtons();
    refreshNavigator();
  }
  ImageEnView2->update();
}

// --- undo, zoom, closing ---

void TRDworkshop1::updateUndoButtons() {
  // Both buttons are off without a picture. To be called after each action that may add, undo or
  // redo a step.
  btn_undo->setEnabled(FEngine && FEngine->CanUndo());
  btn_redo->setEnabled(FEngine && FEngine->CanRedo());
}

void TRDworkshop1::undoClick() {
  // Asks the engine again instead of relying on the button having been disabled in time.
  if (!FEngine || !FEngine->CanUndo()) return;
  FEngine->Undo();
  updateUndoButtons();
  refreshNavigator();
}

void TRDworkshop1::redoClick() {
  if (!FEngine || !FEngine->CanRedo()) return;
  FEngine->Redo();
  updateUndoButtons();
  refreshNavigator();
}

// Turns the changed picture rectangle into view pixels and repaints just that part, with 2 pixels
// around it for rounding and scaled edges. The navigator is left out and catches up when the
// action is finished.
void TRDworkshop1::pictureChanged(const gr32::TRect& r) {
  const gr32::TPoint a = FMapping.PictureToView({r.Left, r.Top}), b = FMapping.PictureToView({r.Right, r.Bottom});
  ImageEnView2->update(QRect(QPoint(a.X, a.Y), QPoint(b.X, b.Y)).adjusted(-2, -2, 2, 2));
}

void TRDworkshop1::refreshNavigator() {
  ImageEnView1->Refresh();
  ImageEnView2->update();
}

// dx and dy are in picture pixels, as are the scroll positions, so callers divide view distances
// by the zoom first.
void TRDworkshop1::scrollBy(double dx, double dy) {
  FMapping.SetScroll(FMapping.ScrollX() + dx, FMapping.ScrollY() + dy);
  syncScrollBars();
  ImageEnView2->update();
  ImageEnView1->update();
}

void TRDworkshop1::syncScrollBars() {
  // Without the blockers the bars would report each new range and value to their handlers, which
  // would write whole numbers back into FMapping: a scroll of 12.4 would turn into 12.
  const QSignalBlocker bh(hScroll), bv(vScroll);
  // Rounded up so that the far edge can be reached: a limit of 10.3 gives a bar that runs to 11.
  hScroll->setRange(0, static_cast<int>(std::ceil(FMapping.MaxScrollX())));
  vScroll->setRange(0, static_cast<int>(std::ceil(FMapping.MaxScrollY())));
  const double scale = FMapping.Zoom() / 100.0;
  // A page is what the view shows, in picture pixels: 800 view pixels at 200 % make 400. The lower
  // bound of 1 keeps the bar usable when the division rounds down to 0.
  hScroll->setPageStep(std::max(1, static_cast<int>(FMapping.ViewWidth() / scale)));
  vScroll->setPageStep(std::max(1, static_cast<int>(FMapping.ViewHeight() / scale)));
  hScroll->setSingleStep(std::max(1, static_cast<int>(20 / scale)));
  vScroll->setSingleStep(std::max(1, static_cast<int>(20 / scale)));
  hScroll->setValue(static_cast<int>(std::lround(FMapping.ScrollX())));
  vScroll->setValue(static_cast<int>(std::lround(FMapping.ScrollY())));
}

// fromBar marks a zoom the user chose, which ends the fit mode. Otherwise the call comes from fit,
// and the bar has to be moved to match.
void TRDworkshop1::setZoom(double percent, bool fromBar) {
  if (fromBar) FFitMode = false;
  FMapping.SetZoom(percent);
  if (!fromBar) {
    FZoomEcho = true;
    // The bar takes whole, clamped percentages only, while FMapping has already received the exact
    // value; FZoomEcho keeps the bar's signal from replacing it.
    ZoomBar->setValue(ClampZoom(static_cast<int32_t>(std::lround(percent))));
    FZoomEcho = false;
  }
  lblZoomValue->setText(QString("%1 %").arg(std::lround(percent)));
  syncScrollBars();
  ImageEnView2->update();
  ImageEnView1->update();
}

void TRDworkshop1::fit() {
  // The two flags differ: FFitted says this picture has had its first fit, FFitMode that it must
  // be fitted again on each resize until the user picks a zoom.
  FFitted = true;
  FFitMode = true;
  FMapping.SetViewSize(ImageEnView2->width(), ImageEnView2->height());
  setZoom(FitZoom(FMapping.PictureWidth(), FMapping.PictureHeight(), ImageEnView2->width(), ImageEnView2->height()),
          false);
  // Scrolled back after the zoom, so the bars, which setZoom set from the old position, have to be
  // synchronised once more.
  FMapping.SetScroll(0, 0);
  syncScrollBars();
}

void TRDworkshop1::okClick() {
  // A stroke still under way is ended first, so that the layer the caller picks up is complete.
  if (FEngine && FEngine->Stroking()) FEngine->EndStroke();
  // Out of sight at once; the modal loop ends after 100 ms, once what lay under it has repainted.
  setWindowOpacity(0.0);
  // The dialog lives on for another 100 ms; a second click in that time would start a second
  // timer. showEvent enables the button again.
  btn_ok->setEnabled(false);
  QTimer::singleShot(100, this, [this] { done(QDialog::Accepted); });
}

}  // namespace vistrel::editors
