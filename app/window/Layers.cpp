/*
 * Shows the layer rows as widgets and turns mouse presses into calls on the binding. A press goes
 * from a TLayerNode to PressRow or ClickToggle, the binding changes rows and shapes, and the
 * list's callbacks lead back to Sync, which hands each node its row. Nodes are made anew when the
 * number of rows changes and are otherwise refilled, so a node's index stays that of its row. Rows
 * and header take their glyphs from one cache of PNG files.
 */
#include "app/window/Layers.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "app/AppState.h"

namespace vistrel::app {
namespace {

using qt::qs;

constexpr int32_t kHeaderHeight = 30;
// Room for three glyphs of 16 pixels placed 28 apart: the last one starts at 56 and ends at 72.
constexpr int32_t kButtonsPanelWidth = 75;
constexpr int32_t kGlyph = 16;
constexpr int32_t kIconBox = 28;

// In the order of the stacking callbacks given to TLayers. Each key serves as its button's object
// name and as the language constant of its text.
const char* const kStackKeys[] = {"lyrMoveToBg", "lyrMoveBack", "lyrMoveFwd", "lyrMoveToFg"};

}  // namespace

// Each file is read once per run. A picture that fails to load is cached too, as a null pixmap, so
// it is not tried again.
QPixmap LayerGlyph(const QString& name) {
  static std::map<QString, QPixmap> cache;
  const auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  QPixmap pixmap(QDir(qs(ResolveAppFolders().AppFolder)).filePath("layers/" + name + ".png"));
  cache.emplace(name, pixmap);
  return pixmap;
}

// The header's pictures are drawn for a light ground: on a dark one they sit on a light chip.
QPixmap HeaderGlyph(const QString& name, const QColor& ground) {
  const QPixmap glyph = LayerGlyph(name);
  // Lightness runs from 0 to 255: a ground of 240 gets the glyph as it is, one of 40 gets the
  // chip.
  if (glyph.isNull() || ground.lightness() >= 128) return glyph;
  QPixmap chip(glyph.size());
  chip.fill(Qt::transparent);
  QPainter painter(&chip);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
  painter.drawRoundedRect(QRectF(chip.rect()), 3, 3);
  painter.drawPixmap(0, 0, glyph);
  return chip;
}

QPixmap PixmapOfBitmap(const gr32::TBitmap32& bitmap) {
  // An empty bitmap has no first pixel to point at, so it gives a null pixmap.
  if (bitmap.Empty()) return {};
  // 0xAARRGGBB with straight alpha is Qt's ARGB32.
  const QImage image(reinterpret_cast<const uchar*>(bitmap.GetPixelPtr(0, 0)), bitmap.GetWidth(), bitmap.GetHeight(),
                     bitmap.GetWidth() * 4, QImage::Format_ARGB32);
  // The image above only wraps the bitmap's memory; the copy makes the pixmap independent of how
  // long the bitmap lives.
  return QPixmap::fromImage(image.copy());
}

// --- One row ------------------------------------------------------------------------------------

TLayerNode::TLayerNode(TLayers& layers, int32_t index, QWidget* parent)
    : QFrame(parent), FLayers(layers), FIndex(index) {
  setObjectName("LayerNode");
  setFixedHeight(LayerRowHeight);
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  auto* inner = new QHBoxLayout(this);
  inner->setContentsMargins(1 + 6, 4, 1 + 6, 4 + 1);  // Panel1's margins, then the bottom line
  inner->setSpacing(6);
  FIcon = new QLabel(this);
  FIcon->setObjectName("Icon");
  FIcon->setFixedSize(kIconBox, kIconBox);
  FIcon->setAlignment(Qt::AlignCenter);
  inner->addWidget(FIcon);
  FCaption = new QLabel(this);
  FCaption->setObjectName("CaptionLabel");
  FCaption->setMinimumWidth(0);
  // Ignored keeps the text's own width out of the layout. Otherwise a long caption would ask for
  // more room instead of being shortened to the room there is.
  FCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  inner->addWidget(FCaption, 1);
  const auto toggle = [this, inner](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setFixedSize(kGlyph, kGlyph);
    label->setCursor(Qt::PointingHandCursor);
    // The labels are plain QLabels, so this node's filter is what makes them clickable.
    label->installEventFilter(this);
    inner->addWidget(label);
    return label;
  };
  // Under the header's eye, rectangle and lock, 28 pixels apart.
  FVisibleDot = toggle("VisibleDot");
  // The layout's spacing of 6 and these 6 make a gap of 12; with the 16 pixel glyph that is the
  // step of 28.
  inner->addSpacing(12 - 6);
  FOutlineRect = toggle("OutlineRect");
  inner->addSpacing(12 - 6);
  FLockDot = toggle("LockDot");
  // The caption is watched for its resizes as well as for presses.
  for (QLabel* child : {FIcon, FCaption}) child->installEventFilter(this);
}

QLabel& TLayerNode::Toggle(TLayersBinding::TToggle toggle) const {
  switch (toggle) {
    case TLayersBinding::TToggle::tVisible: return *FVisibleDot;
    case TLayersBinding::TToggle::tLocked: return *FLockDot;
    default: return *FOutlineRect;
  }
}

// Colours are taken from the application palette on each call, so a changed skin shows at the next
// Sync. The window colour is set before the dot is chosen, since the dot depends on it.
void TLayerNode::SetRow(const TLayerRow& row) {
  QPalette p = palette();
  const QPalette app = QApplication::palette();
  p.setColor(QPalette::Window, row.Selected ? app.color(QPalette::Highlight) : app.color(QPalette::Button));
  p.setColor(QPalette::WindowText, row.Selected ? app.color(QPalette::HighlightedText) : app.color(QPalette::WindowText));
  setPalette(p);
  if (row.TextIcon)
    FIcon->setPixmap(LayerGlyph("imagetext").scaled(kIconBox, kIconBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    FIcon->setPixmap(row.Icon ? PixmapOfBitmap(*row.Icon) : QPixmap());
  // The dot that stands out from the row's colour, light or dark whatever the skin.
  const QString dot = p.color(QPalette::Window).lightness() < 128 ? "BBWHITEDOT" : "BBBLACKDOT";
  FVisibleDot->setPixmap(LayerGlyph(row.Visibility ? "BBEYE" : "BBDELETE"));
  FLockDot->setPixmap(LayerGlyph(row.Locked ? "BBLOCK" : dot));
  FOutlineRect->setPixmap(LayerGlyph(row.Outlined ? "BBLOCK" : dot));
  // The full text is kept so that a later resize can shorten it anew from the whole caption.
  FFullCaption = qs(row.Caption);
  layoutCaption();
}

// Runs for a new row and for each resize of the node or its caption label. The tool tip is set
// only when the caption was shortened, and cleared otherwise.
void TLayerNode::layoutCaption() {
  const QFontMetrics metrics(FCaption->font());
  const int32_t width = std::max(0, FCaption->width());
  const std::string shown = ShortenLayerCaption(FFullCaption.toStdString(), width, [&metrics](std::string_view s) {
    return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  });
  FCaption->setText(qs(shown));
  FCaption->setToolTip(shown == FFullCaption.toStdString() ? QString() : FFullCaption);
}

void TLayerNode::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // Drawn in the bottom pixel row, which the extra 1 in the layout's lower margin keeps free.
  painter.drawLine(0, height() - 1, width(), height() - 1);
}

void TLayerNode::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  layoutCaption();
}

// Gets the presses that land between the child labels; those on the labels end in eventFilter.
// PressRow may replace this node, so nothing follows it.
void TLayerNode::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    FLayers.Binding().PressRow(FIndex, event->modifiers().testFlag(Qt::ShiftModifier));
}

bool TLayerNode::eventFilter(QObject* watched, QEvent* event) {
  // The layout may size the label after the node's own resizeEvent, so the caption is fitted again
  // at its final width.
  if (event->type() == QEvent::Resize && watched == FCaption) layoutCaption();
  if (event->type() != QEvent::MouseButtonPress) return QFrame::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Presses of other buttons on the labels are swallowed and do nothing.
  if (mouse->button() != Qt::LeftButton) return true;
  // The handlers may rebuild the rows and with them this one: nothing of it is used afterwards.
  TLayers& layers = FLayers;
  const int32_t index = FIndex;
  if (watched == FVisibleDot) {
    layers.Binding().ClickToggle(index, TLayersBinding::TToggle::tVisible);
  } else if (watched == FOutlineRect) {
    layers.Binding().ClickToggle(index, TLayersBinding::TToggle::tMoveLocked);
  } else if (watched == FLockDot) {
    layers.Binding().ClickToggle(index, TLayersBinding::TToggle::tLocked);
  } else {
    layers.Binding().PressRow(index, mouse->modifiers().testFlag(Qt::ShiftModifier));
  }
  // True stops the press here. Passed on, a click on a toggle would reach mousePressEvent as well
  // and select the row.
  return true;
}

// --- The list -------------------------------------------------------------------------------------

TLayers::TLayers(TLayersBinding& binding, std::vector<std::function<void()>> stacking, QWidget* parent)
    : QFrame(parent), FBinding(binding) {
  setObjectName("Layers");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("Header");
  header->setFixedHeight(kHeaderHeight);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 2, 11, 4);
  headerRow->addStretch(1);
  FButtonsPanel = new QFrame(header);
  FButtonsPanel->setObjectName("ButtonsPanel");
  FButtonsPanel->setFixedWidth(kButtonsPanelWidth);
  const char* const headerGlyphs[] = {"BBEYE", "BBRECT", "BBLOCK"};
  for (int i = 0; i < 3; ++i) {
    auto* glyph = new QLabel(FButtonsPanel);
    // The object name is also the picture's name, which showHeaderGlyphs reads back.
    glyph->setObjectName(headerGlyphs[i]);
    glyph->setGeometry(i * 28, 6 - 2, kGlyph, kGlyph);
    FHeaderGlyphs.push_back(glyph);
  }
  headerRow->addWidget(FButtonsPanel);
  column->addWidget(header);

  FContent = new QScrollArea(this);
  FContent->setObjectName("Content");
  FContent->setFrameShape(QFrame::NoFrame);
  FContent->setWidgetResizable(true);
  FContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FRowsHost = new QWidget(FContent);
  FRowsLayout = new QVBoxLayout(FRowsHost);
  FRowsLayout->setContentsMargins(0, 8, 0, 0);
  FRowsLayout->setSpacing(0);
  // This stretch stays the last item and pushes the rows to the top; Sync inserts in front of it.
  FRowsLayout->addStretch(1);
  FContent->setWidget(FRowsHost);
  column->addWidget(FContent, 1);
  // The range changes when rows come or go, which may show or hide the scroll bar without a resize
  // of this widget.
  connect(FContent->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeButtonsPanel(); });

  auto* bar = new QFrame(this);
  bar->setObjectName("StackBar");
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(4, 4, 4, 4);
  for (size_t i = 0; i < 4; ++i) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString(kStackKeys[i]));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A shorter list of callbacks leaves the remaining buttons without effect. The callback is
    // copied into the connection, so the caller's vector need not last.
    std::function<void()> run = i < stacking.size() ? stacking[i] : nullptr;
    connect(button, &QToolButton::clicked, this, [run] {
      if (run) run();
    });
    barRow->addWidget(button);
    FStack.push_back(button);
  }
  barRow->addStretch(1);
  column->addWidget(bar);
  // Both calls need the header glyphs and stack buttons made above.
  Retranslate();
  showHeaderGlyphs();
  // A rebuild raises a row event for each insert; those are skipped while the binding is updating,
  // and OnRebuilt draws the finished list once. Both callbacks hold this, so they must not be
  // raised after the widget is gone.
  FBinding.OnRebuilt = [this] { Sync(); };
  FBinding.List().OnRowsChanged = [this] {
    if (!FBinding.Updating()) Sync();
  };
}

void TLayers::Retranslate() {
  for (size_t i = 0; i < FStack.size(); ++i) FStack[i]->setText(qs(lang::LangConstant(kStackKeys[i])));
  FHeaderGlyphs[0]->setToolTip(qs(lang::LangConstant("lyrVisible")));
  FHeaderGlyphs[1]->setToolTip(qs(lang::LangConstant("lyrMoveLock")));
  FHeaderGlyphs[2]->setToolTip(qs(lang::LangConstant("lyrLock")));
}

void TLayers::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    Retranslate();
    // The rows' captions are the actions' captions in the language now chosen.
    if (isVisible() && !FBinding.Updating()) FBinding.Rebuild();
  }
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) showHeaderGlyphs();
  QFrame::changeEvent(event);
}

// The ground comes from the palette, so this runs again whenever the palette or style changes.
void TLayers::showHeaderGlyphs() {
  const QColor ground = palette().color(backgroundRole());
  for (QLabel* glyph : FHeaderGlyphs) glyph->setPixmap(HeaderGlyph(glyph->objectName(), ground));
}

void TLayers::Sync() {
  const TLayerList& list = FBinding.List();
  // With an equal count the nodes stay and only their contents change, even when the rows now
  // stand for other shapes.
  if (static_cast<int32_t>(FNodes.size()) != list.Count()) {
    for (TLayerNode* node : FNodes) {
      // A node may be inside its own press handler when this runs, so it is deleted later. Hidden
      // at once, it takes no room in the layout until then.
      node->hide();
      node->deleteLater();
    }
    // Nodes are stored by row index but laid out in reverse: with three rows the loop inserts 2,
    // 1, 0, each before the final stretch, so row 2 is on top.
    FNodes.clear();
    for (int32_t i = 0; i < list.Count(); ++i) FNodes.push_back(new TLayerNode(*this, i, FRowsHost));
    // The front-most shape (the last index) on top.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
      FRowsLayout->insertWidget(FRowsLayout->count() - 1, FNodes[static_cast<size_t>(i)]);
  }
  for (int32_t i = 0; i < list.Count(); ++i) FNodes[static_cast<size_t>(i)]->SetRow(list.Items(i));
  placeButtonsPanel();
}

// The glyphs sit at the left of a panel held against the right edge, so widening the panel moves
// them left by the scroll bar's width, as the rows' toggles move. With a 14 pixel bar the width is
// 89.
void TLayers::placeButtonsPanel() {
  QScrollBar* bar = FContent->verticalScrollBar();
  const bool shown = bar->maximum() > bar->minimum();
  FButtonsPanel->setFixedWidth(kButtonsPanelWidth + (shown ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
}

void TLayers::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  placeButtonsPanel();
}

}  // namespace vistrel::app
