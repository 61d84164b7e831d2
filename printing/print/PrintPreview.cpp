/*
 * Runs the print preview window: the sheet image with its zoom, the layout map, the margins, gaps
 * and cut marks, and the buttons for print and export. The controls do not draw; they pass the
 * user's change to FSheets, which calls back through OnRefreshed and OnBusy, and refreshed() then
 * reads labels, map and image from it again. Execute prepares the controls and runs the window,
 * the first showEvent starts the sheets by a timer, and the end of Execute drops them. Code that
 * sets a control itself blocks its signals where they would lead back into FSheets.
 */
#include "printing/print/PrintPreview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"
#include "printing/paper/FormatEditorDialog.h"
#include "printing/paper/PaperTables.h"
#include "printing/print/EditData.h"
#include "printing/print/PreviewPrinting.h"
#include "printing/sheets/SheetPrinter.h"

namespace vistrel::printing {
namespace {

using qt::lc;
using qt::qs;

// The shadow under the sheet image.
constexpr int kShadowRadius = 5, kShadowOffset = 2, kViewMargin = 12;

// Copies the pixels line by line, so the image owns its data and stays valid when the sheets
// replace their bitmap.
QImage toImage(const gr32::TBitmap32& bitmap) {
  QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_RGB32);
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    const gr32::TColor32* src = bitmap.GetScanLine(y);
    auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // The highest byte is set to opaque, which Format_RGB32 expects; the bitmap's own alpha is
    // dropped.
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) dst[x] = src[x] | 0xFF000000u;
  }
  return image;
}

// The lowest byte is red and the third is blue, the reverse of QRgb: 0xFF0000 gives pure blue.
QColor qcolor(vcl::TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

// --- the sheet image ------------------------------------------------------------------------------

TSheetImageView::TSheetImageView(QWidget* parent) : QWidget(parent) { setObjectName("ImageEnView1"); }

// Shrinks the image smoothly and then repairs what averaging washes out. For each target pixel it
// looks up the darkest and lightest source pixels of the block behind it, decides from the
// surrounding ground which of the two could be a line, and puts that colour back when the average
// has lost enough contrast. A null image or an empty size gives a null image.
QImage ScaleKeepingThinLines(const QImage& image, const QSize& size) {
  if (image.isNull() || size.width() <= 0 || size.height() <= 0) return {};
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  QImage scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
  // With neither side shrinking, no source pixels are merged and no line can be lost. If just one
  // side shrinks, the repair still runs.
  if (size.width() >= source.width() && size.height() >= source.height()) return scaled;
  // The weights add up to 1000, so white is 255000 and the arithmetic stays in integers.
  auto luma = [](QRgb c) { return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c); };
  // A line differs from what its block averages to by this much (of 255 000) before it is kept.
  constexpr int kLineContrast = 48000;
  const int64_t sw = source.width(), sh = source.height(), tw = size.width(), th = size.height();
  // The ground around each pixel: the mean of the averaged picture over a few pixels each way
  // (a summed-area table), light paper round a cut mark, a dark card round white letters.
  constexpr int64_t kGroundReach = 3;
  // One row and one column more than the picture, filled with zeros, so ground() needs no special
  // case at the top and left edges. The sums need 64 bits: a white picture of 1000 by 1000 pixels
  // adds up to 255,000,000,000.
  std::vector<int64_t> sums(size_t((tw + 1) * (th + 1)), 0);
  // The table is completed before the repair loop starts, because that loop writes into the same
  // picture; repaired lines must not colour the ground of later pixels.
  for (int64_t y = 0; y < th; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(int(y)));
    int64_t across = 0;
    for (int64_t x = 0; x < tw; ++x) {
      across += luma(row[x]);
      sums[size_t((y + 1) * (tw + 1) + x + 1)] = sums[size_t(y * (tw + 1) + x + 1)] + across;
    }
  }
  // Takes the sum of a rectangle from four table entries, whatever its size. The window is 7 by 7
  // pixels and is cut off at the borders: at x = 0 and y = 0 of a larger picture it is 4 by 4, and
  // the division uses that real area.
  auto ground = [&](int64_t x, int64_t y) {
    const int64_t l = std::max<int64_t>(0, x - kGroundReach), r = std::min(tw, x + kGroundReach + 1);
    const int64_t t = std::max<int64_t>(0, y - kGroundReach), b = std::min(th, y + kGroundReach + 1);
    const int64_t sum = sums[size_t(b * (tw + 1) + r)] - sums[size_t(t * (tw + 1) + r)] -
                        sums[size_t(b * (tw + 1) + l)] + sums[size_t(t * (tw + 1) + l)];
    return sum / ((r - l) * (b - t));
  };
  for (int64_t y = 0; y < th; ++y) {
    // The source rows behind this target row. Shrinking 1000 rows to 300, row 1 covers 3 to 5 and
    // row 2 covers 6 to 9. The maximum keeps at least one row when the height grows while the
    // width shrinks.
    const int64_t y0 = y * sh / th, y1 = std::max(y0 + 1, (y + 1) * sh / th);
    auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(int(y)));
    for (int64_t x = 0; x < tw; ++x) {
      const int64_t x0 = x * sw / tw, x1 = std::max(x0 + 1, (x + 1) * sw / tw);
      // The search starts from the averaged pixel, so without a darker or lighter source pixel
      // nothing changes.
      QRgb darkest = out[x], lightest = out[x];
      int darkestLuma = luma(darkest), lightestLuma = darkestLuma;
      for (int64_t sy = y0; sy < y1; ++sy) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(int(sy)));
        for (int64_t sx = x0; sx < x1; ++sx) {
          const int l = luma(in[sx]);
          if (l < darkestLuma) {
            darkestLuma = l;
            darkest = in[sx];
          }
          if (l > lightestLuma) {
            lightestLuma = l;
            lightest = in[sx];
          }
        }
      }
      // A thin line stands out from its ground: dark on light, light on dark.
      const int averaged = luma(out[x]);
      // Compares the ground with the middle between darkest and lightest, doubled to avoid a
      // division. With ground 250000, darkest 0 and lightest 255000, 500000 is above 255000, so a
      // dark line on light is looked for. An average of 190000 is then replaced by the darkest
      // pixel, while one of 30000 is dark enough and stays.
      if (2 * ground(x, y) >= int64_t(darkestLuma) + lightestLuma) {
        if (averaged - darkestLuma > kLineContrast) out[x] = darkest;
      } else if (lightestLuma - averaged > kLineContrast) {
        out[x] = lightest;
      }
    }
  }
  return scaled;
}

void TSheetImageView::SetImage(const QImage& image) {
  FImage = image;
  // The scaled copy must go even if the new image has the same size, because paintEvent compares
  // sizes and would go on showing the old sheet.
  FScaled = {};
  updateGeometry();
  resize(sizeHint());
  update();
}

void TSheetImageView::SetZoom(int32_t zoom) {
  // Compared after clamping, so a request beyond the limits keeps the scaled copy when the zoom is
  // already at the limit.
  if (std::clamp(zoom, 1, 800) != FZoom) FScaled = {};
  FZoom = std::clamp(zoom, 1, 800);
  resize(sizeHint());
  update();
  if (OnZoomChanged) OnZoomChanged();
}

// The zoomed image plus a margin on both sides: 1000 pixels at 50 percent give 500 + 24 = 524. The
// integer division matches the target rectangle in paintEvent, and both must stay the same or the
// image would not fit its margins.
QSize TSheetImageView::sizeHint() const {
  if (FImage.isNull()) return {1, 1};
  return {FImage.width() * FZoom / 100 + 2 * kViewMargin, FImage.height() * FZoom / 100 + 2 * kViewMargin};
}

void TSheetImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (FImage.isNull()) return;
  const QRect target(kViewMargin, kViewMargin, FImage.width() * FZoom / 100, FImage.height() * FZoom / 100);
  // A soft black shadow, offset right and down, fading over its radius.
  painter.setPen(Qt::NoPen);
  // Drawn from the widest and faintest ring inwards, alpha 16 at radius 5 up to 56 at radius 1.
  // The layers overlap, so the shadow is darkest next to the sheet.
  for (int r = kShadowRadius; r >= 1; --r) {
    painter.setBrush(QColor(0, 0, 0, 16 + (kShadowRadius - r) * 10));
    painter.drawRoundedRect(target.translated(kShadowOffset, kShadowOffset).adjusted(-r, -r, r, r), r, r);
  }
  // Below 100 percent the costly line-keeping copy is made once per size and reused by later
  // repaints, for example while scrolling. From 100 percent on, the painter scales the image
  // directly.
  if (FZoom < 100) {
    if (FScaled.size() != target.size()) FScaled = ScaleKeepingThinLines(FImage, target.size());
    painter.drawImage(target.topLeft(), FScaled);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, FImage);
}

void TSheetImageView::wheelEvent(QWheelEvent* event) {
  // Without Ctrl, without a handler or without vertical movement the event goes to the base class,
  // so that the scroll area can still scroll.
  if (!(event->modifiers() & Qt::ControlModifier) || !OnMouseZoom || event->angleDelta().y() == 0) {
    QWidget::wheelEvent(event);
    return;
  }
  // The direction alone is passed on; how far the wheel turned has no influence.
  OnMouseZoom(event->angleDelta().y() > 0);
  event->accept();
}

// --- the layout map -------------------------------------------------------------------------------

TLayoutMapView::TLayoutMapView(QWidget* parent) : QWidget(parent) { setObjectName("scpanelvl"); }

void TLayoutMapView::SetMap(const TSheetMap& map) {
  FMap = map;
  updateGeometry();
  update();
}

QSize TLayoutMapView::sizeHint() const { return {std::max(FMap.Width + 2, 120), std::max(FMap.Height + 2, 120)}; }

// Centres the map in the widget. Painting and mouse handling both use this point, so a click meets
// the cell that is drawn there.
QPoint TLayoutMapView::Origin() const { return {(width() - FMap.Width) / 2, (height() - FMap.Height) / 2}; }

void TLayoutMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.translate(Origin());
  painter.fillRect(QRect(0, 0, FMap.Width, FMap.Height), Qt::white);
  painter.setPen(Qt::black);
  painter.drawRect(QRect(0, 0, FMap.Width - 1, FMap.Height - 1));
  for (const TMapCell& c : FMap.Cells) {
    // A cell that would round to nothing on the map is still drawn one pixel wide and high.
    const QRect r(c.Left, c.Top, std::max(c.Width, 1), std::max(c.Height, 1));
    painter.fillRect(r, c.Printed ? QColor(0, 0, 255) : QColor(192, 192, 192));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void TLayoutMapView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint() - Origin();
  // The last cell drawn lies on top.
  for (auto c = FMap.Cells.rbegin(); c != FMap.Cells.rend(); ++c) {
    if (!QRect(c->Left, c->Top, c->Width, c->Height).contains(p)) continue;
    if (event->button() == Qt::LeftButton && OnToggle) OnToggle(c->Name);
    if (event->button() == Qt::RightButton && OnCellMenu) OnCellMenu(c->Name, event->globalPosition().toPoint());
    // Ends at the first hit, so a cell hidden beneath another does not react to the same click,
    // whichever button was pressed.
    return;
  }
}

// --- the window -----------------------------------------------------------------------------------

TfrmPrintPreview::TfrmPrintPreview(TPaperState& state, Tdatamod& paper, ISheetPrinter& printer, TPrintPreviewHost host,
                                   QWidget* parent)
    : QDialog(parent), FHost(host) {
  setObjectName("frmPrintPreview");
  setModal(true);
  // FHost already holds its copy from the initialiser list, so the host can be moved away here.
  // The sheets must exist before buildWindow and EditData, which work on them.
  FSheets = std::make_unique<TPreviewSheets>(state, paper, printer, std::move(host));
  FSheets->OnRefreshed = [this] { refreshed(); };
  FSheets->OnBusy = [this](bool on) { busy(on); };
  // The sheet document's creation progress fills the gauge as the sheets are drawn.
  FSheets->Sheets().OnProgress = [this](TdtpDocument*, TdtpProgressType type, int32_t count, int32_t total,
                                        float percent) {
    if (type != ptCreate || percent > 1 || total <= 0 || !sGaugeBuild) return;
    // The gauge counts hundredths of a sheet: with 1 of 2 done it stands at 100 of 200.
    sGaugeBuild->setMaximum(total * 100);
    sGaugeBuild->setValue(std::clamp(count, 0, total) * 100);
    // Lets the gauge repaint during the build. User input is held back, since a click could start
    // another build inside this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  buildWindow();
  EditData = new TEditData(*FSheets, this);
  // FormCreate: the colour and the type of the marks as they are set.
  setParserColour(state.CutMarkColor);
  // The type counts from 1 and the buttons from 0. Checking a button in code does not emit
  // idClicked, so the sheets are not told of a value they already have.
  const int32_t type = std::clamp(state.CutMarkType, 1, 3);
  srd[size_t(type - 1)]->setChecked(true);
  ImageEnView1->hide();
}

TfrmPrintPreview::~TfrmPrintPreview() = default;

// Creates the controls and their connections once. Most texts are left out here and set by
// Retranslate, which Execute calls before showing the window.
void TfrmPrintPreview::buildWindow() {
  auto* row = new QHBoxLayout(this);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName("ImageScroll");
  FScroll->setAlignment(Qt::AlignCenter);
  ImageEnView1 = new TSheetImageView;
  // The scroll area takes ownership of the view, which is why it was made without a parent.
  FScroll->setWidget(ImageEnView1);
  FScroll->setWidgetResizable(false);
  row->addWidget(FScroll, 1);

  auto* side = new QWidget(this);
  side->setFixedWidth(340);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  row->addWidget(side);

  auto* pages = new QHBoxLayout;
  sBtnPage1 = new QPushButton("<", side);
  sBtnPage1->setObjectName("sBtnPage1");
  sBtnPage2 = new QPushButton(">", side);
  sBtnPage2->setObjectName("sBtnPage2");
  sLabel4 = new QLabel(side);
  sLabel4->setObjectName("sLabel4");
  sLabel4->setAlignment(Qt::AlignCenter);
  for (QPushButton* b : {sBtnPage1, sBtnPage2}) b->setFixedWidth(32);
  pages->addWidget(sBtnPage1);
  pages->addWidget(sLabel4, 1);
  pages->addWidget(sBtnPage2);
  column->addLayout(pages);
  connect(sBtnPage1, &QPushButton::clicked, this, [this] { guarded([this] { FSheets->ShowSide(0); }); });
  connect(sBtnPage2, &QPushButton::clicked, this, [this] { guarded([this] { FSheets->ShowSide(1); }); });

  auto* sheetRow = new QHBoxLayout;
  FSheetLabel = new QLabel(side);
  sclist1 = new QComboBox(side);
  sclist1->setObjectName("sclist1");
  sheetRow->addWidget(FSheetLabel);
  sheetRow->addWidget(sclist1, 1);
  column->addLayout(sheetRow);
  // activated comes from a choice of the user and not from setCurrentIndex, so filling the list
  // does not switch sheets. If ChooseSheet throws, the format values are not read again and the
  // message is shown.
  connect(sclist1, &QComboBox::activated, this, [this](int index) {
    guarded([this, index] {
      FSheets->ChooseSheet(index);
      ShowFormatValues();
    });
  });

  auto* printerRow = new QGridLayout;
  FPrinterLabel = new QLabel(side);
  sPrinterList1 = new QComboBox(side);
  sPrinterList1->setObjectName("sPrinterList1");
  slabel9 = new QLabel(side);
  slabel9->setObjectName("slabel9");
  sLabel10 = new QLabel(side);
  sLabel10->setObjectName("sLabel10");
  printerRow->addWidget(FPrinterLabel, 0, 0);
  printerRow->addWidget(sPrinterList1, 0, 1);
  printerRow->addWidget(sLabel10, 1, 0);
  printerRow->addWidget(slabel9, 1, 1);
  sBtnPrinterSettings = new QPushButton(side);
  sBtnPrinterSettings->setObjectName("sBtnPrinterSettings");
  sBtnPrinterSettings->hide();
  printerRow->addWidget(sBtnPrinterSettings, 2, 1);
  column->addLayout(printerRow);

  sGroupBox1 = new QGroupBox(side);
  sGroupBox1->setObjectName("sGroupBox1");
  auto* marginsLayout = new QVBoxLayout(sGroupBox1);
  sPageControl1 = new QTabWidget(sGroupBox1);
  sPageControl1->setObjectName("sPageControl1");
  marginsLayout->addWidget(sPageControl1);
  // The position of a name is also the number of its TFormatLength, which makeEdit casts from i.
  // The order must match that type and the labels set in Retranslate.
  static const char* const editNames[] = {"sfmargx", "sfmargy", "sbmargx", "sbmargy", "sbetx", "sbety"};
  auto makeEdit = [&](size_t i, QWidget* parent, QGridLayout* grid, int gridRow) {
    FEditLabels[i] = new QLabel(parent);
    auto* edit = new TEditorSpinBox(parent);
    FEdits[i] = edit;
    edit->setObjectName(editNames[i]);
    // The sheet is rebuilt for a value given, not for each key on the way to it.
    edit->setKeyboardTracking(false);
    grid->addWidget(FEditLabels[i], gridRow, 0);
    grid->addWidget(edit, gridRow, 1);
    // The index is captured by value, because the handler lives on long after makeEdit has
    // returned.
    edit->OnValue = [this, i](double value) {
      guarded([this, i, value] { FSheets->EditFormatLength(TFormatLength(i), value); });
    };
    edit->OnRefused = [this](const std::string& message) { showMessage(message); };
  };
  // The front tab gets the edits 0 and 1, the back tab 2 and 3; the gaps 4 and 5 follow in their
  // own group.
  for (int32_t tab = 0; tab < 2; ++tab) {
    auto* page = new QWidget(sPageControl1);
    page->setObjectName(tab == 0 ? "sTabSheet1" : "sTabSheet2");
    auto* grid = new QGridLayout(page);
    makeEdit(size_t(tab * 2), page, grid, 0);
    makeEdit(size_t(tab * 2 + 1), page, grid, 1);
    sPageControl1->addTab(page, QString());
  }
  // Connected after the tabs are added, since adding the first one already changes the current
  // index. The signal also comes from changes made in code, so refreshed() blocks it.
  connect(sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0) guarded([this, index] { FSheets->ShowSide(index); });
  });
  column->addWidget(sGroupBox1);
  sGroupBox2 = new QGroupBox(side);
  sGroupBox2->setObjectName("sGroupBox2");
  auto* gaps = new QGridLayout(sGroupBox2);
  makeEdit(4, sGroupBox2, gaps, 0);
  makeEdit(5, sGroupBox2, gaps, 1);
  column->addWidget(sGroupBox2);

  FMarks = new QGroupBox(side);
  FMarks->setObjectName("CutMarks");
  auto* marks = new QGridLayout(FMarks);
  chbDrawCutmarks = new QCheckBox(FMarks);
  chbDrawCutmarks->setObjectName("chbDrawCutmarks");
  marks->addWidget(chbDrawCutmarks, 0, 0, 1, 3);
  auto* types = new QButtonGroup(this);
  for (int32_t t = 0; t < 3; ++t) {
    srd[size_t(t)] = new QRadioButton(FMarks);
    srd[size_t(t)]->setObjectName(qs("srd" + std::to_string(t + 1)));
    // The button ids are the cut mark types 1 to 3, so idClicked can be handed to SetCutMarkType
    // unchanged.
    types->addButton(srd[size_t(t)], t + 1);
    marks->addWidget(srd[size_t(t)], 1, t);
  }
  FColourLabel = new QLabel(FMarks);
  cpbParserCol = new QPushButton(FMarks);
  cpbParserCol->setObjectName("cpbParserCol");
  cpbParserCol->setFixedWidth(60);
  marks->addWidget(FColourLabel, 2, 0);
  marks->addWidget(cpbParserCol, 2, 1);
  column->addWidget(FMarks);
  connect(chbDrawCutmarks, &QCheckBox::clicked, this, [this](bool on) { guarded([this, on] { FSheets->SetCut(on); }); });
  connect(types, &QButtonGroup::idClicked, this, [this](int id) { guarded([this, id] { FSheets->SetCutMarkType(id); }); });
  connect(cpbParserCol, &QPushButton::clicked, this, [this] {
    // The colour is kept in a property of the button, written by setParserColour; reading it back
    // from the style sheet would mean parsing text.
    const QColor current = cpbParserCol->property("colour").value<QColor>();
    // Packs red into the lowest byte, the opposite of qcolor(): red 10, green 20 and blue 30 give
    // 10 + 5120 + 1966080 = 1971210.
    vcl::TColor c = vcl::TColor(current.red() | (current.green() << 8) | (current.blue() << 16));
    if (FHost.ChooseColour) {
      const std::optional<vcl::TColor> chosen = FHost.ChooseColour(c, this);
      if (!chosen) return;
      c = *chosen;
    } else {
      const QColor chosen = QColorDialog::getColor(current, this);
      if (!chosen.isValid()) return;
      c = vcl::TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    }
    setParserColour(c);
    guarded([this, c] { FSheets->SetCutMarkColor(c); });
  });

  sgroupselvl = new QGroupBox(side);
  sgroupselvl->setObjectName("sgroupselvl");
  auto* mapLayout = new QVBoxLayout(sgroupselvl);
  scpanelvl = new TLayoutMapView(sgroupselvl);
  mapLayout->addWidget(scpanelvl);
  column->addWidget(sgroupselvl, 1);
  scpanelvl->OnToggle = [this](const std::string& cell) { guarded([this, &cell] { FSheets->ToggleCell(cell); }); };
  scpanelvl->OnCellMenu = [this](const std::string& cell, const QPoint& at) {
    // The hidden action p1 carries the cell name from the click on the map to L1Click and E1Click,
    // because popup() returns before the user picks an entry.
    p1->setText(qs(cell));
    BPageMenu->popup(at);
  };

  auto* zooms = new QHBoxLayout;
  sBtnZoomPage = new QPushButton(side);
  sBtnZoomPage->setObjectName("sBtnZoomPage");
  sBtnZoomWidth = new QPushButton(side);
  sBtnZoomWidth->setObjectName("sBtnZoomWidth");
  sBtnZoomOut = new QPushButton("-", side);
  sBtnZoomOut->setObjectName("sBtnZoomOut");
  sBtnZoomIn = new QPushButton("+", side);
  sBtnZoomIn->setObjectName("sBtnZoomIn");
  for (QPushButton* b : {sBtnZoomOut, sBtnZoomIn}) b->setFixedWidth(40);
  sLabelZoom = new QLabel(side);
  sLabelZoom->setObjectName("sLabelZoom");
  sLabelZoom->setAlignment(Qt::AlignCenter);
  sLabelZoom->setMinimumWidth(48);
  zooms->addWidget(sBtnZoomPage, 1);
  zooms->addWidget(sBtnZoomWidth, 2);
  zooms->addWidget(sBtnZoomOut);
  zooms->addWidget(sLabelZoom);
  zooms->addWidget(sBtnZoomIn);
  column->addLayout(zooms);
  // Connected before the zoom handlers below, and Qt runs slots in the order of connection, so
  // fitting is off by the time the zoom changes. A zoom chosen by hand then survives resizing and
  // new sheets.
  for (QPushButton* b : {sBtnZoomPage, sBtnZoomWidth, sBtnZoomOut, sBtnZoomIn})
    connect(b, &QPushButton::clicked, this, [this] { FFitting = false; });
  connect(sBtnZoomPage, &QPushButton::clicked, this, [this] { ImageEnView1->SetZoom(PageZoom); });
  connect(sBtnZoomWidth, &QPushButton::clicked, this, [this] {
    const QImage& image = ImageEnView1->Image();
    if (image.isNull()) return;
    // The margins of the view are taken off first: a viewport 1024 wide leaves 1000, so an image
    // 2000 wide is shown at 50 percent.
    const int w = FScroll->viewport()->width() - 2 * kViewMargin;
    ImageEnView1->SetZoom(std::max(1, w * 100 / image.width()));
  });
  ImageEnView1->OnZoomChanged = [this] { showZoom(); };
  ImageEnView1->OnMouseZoom = [this](bool in) {
    FFitting = false;
    // The wheel jumps between two fixed targets instead of stepping: in goes to PageZoom, out goes
    // one step below the zoom that fits the window. The current zoom plays no part.
    ImageEnView1->SetZoom(in ? PageZoom : ZoomOutStep(fittingZoom()));
  };
  connect(sBtnZoomOut, &QPushButton::clicked, this, [this] { ImageEnView1->SetZoom(ZoomOutStep(ImageEnView1->Zoom())); });
  connect(sBtnZoomIn, &QPushButton::clicked, this, [this] { ImageEnView1->SetZoom(ZoomInStep(ImageEnView1->Zoom())); });

  sBtnPrint = new QPushButton(side);
  sBtnPrint->setObjectName("sBtnPrint");
  sBtnPrint->hide();
  column->addWidget(sBtnPrint);
  // Export of the current sheet as a picture or as CMYK.
  auto* exports = new QHBoxLayout;
  scombdpi = new QComboBox(side);
  scombdpi->setObjectName("scombdpi");
  sBtnExportAsImage = new QPushButton(side);
  sBtnExportAsImage->setObjectName("sBtnExportAsImage");
  sBtnExportCmyk = new QPushButton(side);
  sBtnExportCmyk->setObjectName("sBtnExportCmyk");
  exports->addWidget(scombdpi);
  exports->addWidget(sBtnExportAsImage, 1);
  column->addLayout(exports);
  column->addWidget(sBtnExportCmyk);
  connect(sBtnExportAsImage, &QPushButton::clicked, this, [this] {
    if (!FSheets->Host().ExportSheetImage) return;
    // The window takes no input while the export runs. guarded() catches the export's standard
    // exceptions, so the line that enables it again is reached after a failure too.
    setEnabled(false);
    // The list's two entries: 300 and 600 dpi.
    const int32_t dpi = scombdpi->currentIndex() == 1 ? 600 : 300;
    guarded([this, dpi] { FSheets->Host().ExportSheetImage(FSheets->Sheets(), dpi); });
    setEnabled(true);
  });
  connect(sBtnExportCmyk, &QPushButton::clicked, this, [this] {
    if (FSheets->Host().ExportSheetCmyk) guarded([this] { FSheets->Host().ExportSheetCmyk(FSheets->Sheets()); });
  });

  sGaugeBuild = new QProgressBar(side);
  sGaugeBuild->setObjectName("sGaugeBuild");
  sGaugeBuild->setRange(0, 100);
  sGaugeBuild->setValue(0);
  sGaugeBuild->hide();
  column->addWidget(sGaugeBuild);
  sclose1 = new QPushButton(side);
  sclose1->setObjectName("sclose1");
  column->addWidget(sclose1);
  connect(sclose1, &QPushButton::clicked, this, [this] { close(); });

  BPageMenu = new QMenu(this);
  BPageMenu->setObjectName("BPageMenu");
  L1 = BPageMenu->addAction(QString(), this, [this] { L1Click(); });
  L1->setObjectName("L1");
  E1 = BPageMenu->addAction(QString(), this, [this] { E1Click(); });
  E1->setObjectName("E1");
  p1 = BPageMenu->addAction(QString());
  p1->setObjectName("p1");
  p1->setVisible(false);
}

void TfrmPrintPreview::Retranslate() {
  setWindowTitle(lc("ppPrintPreview"));
  FSheetLabel->setText(lc("ppSheet"));
  FPrinterLabel->setText(lc("ppPrinter"));
  sGroupBox1->setTitle(lc("ppMargins"));
  sGroupBox2->setTitle(lc("ppGap"));
  sPageControl1->setTabText(0, lc("ppFront"));
  sPageControl1->setTabText(1, lc("ppBack"));
  // Even edits are the left margins and odd ones the top margins, for front and back alike.
  for (size_t i = 0; i < 4; ++i) FEditLabels[i]->setText(lc(i % 2 == 0 ? "ppLeft" : "ppTop"));
  FEditLabels[4]->setText(lc("ppGapX"));
  FEditLabels[5]->setText(lc("ppGapY"));
  FMarks->setTitle(lc("ppCutMarks"));
  chbDrawCutmarks->setText(lc("ppDrawCutmarks"));
  for (size_t t = 0; t < 3; ++t) srd[t]->setText(lc(("ppType" + std::to_string(t + 1)).c_str()));
  FColourLabel->setText(lc("ppColour"));
  sgroupselvl->setTitle(lc("ppPrintLayout"));
  scpanelvl->setToolTip(lc("ppLayoutHint"));
  sBtnZoomPage->setText(lc("ppZoomPage"));
  sBtnZoomWidth->setText(lc("ppZoomWidth"));
  sBtnZoomIn->setToolTip(lc("ppZoomIn"));
  sBtnZoomOut->setToolTip(lc("ppZoomOut"));
  sBtnPage1->setToolTip(lc("ppFront"));
  sBtnPage2->setToolTip(lc("ppBack"));
  sclose1->setText(lc("ppClose"));
  sBtnPrinterSettings->setText(lc("ppPrinterSettings"));
  sBtnPrint->setText(lc("ppPrint"));
  {
    // Refilling the list loses the selection, so it is saved first. On the first call the list is
    // empty and its index is -1, which becomes the first entry, 300 dpi.
    const int dpi = std::max(0, scombdpi->currentIndex());
    scombdpi->clear();
    scombdpi->addItems({lc("exportDpi300"), lc("exportDpi600")});
    scombdpi->setCurrentIndex(dpi);
  }
  sBtnExportAsImage->setText(lc("ppExportAsImage"));
  sBtnExportCmyk->setText(lc("ppExportCmyk"));
  L1->setText(lc("ppLoadTemplate"));
  E1->setText(lc("ppEditTexts"));
}

void TfrmPrintPreview::setParserColour(vcl::TColor colour) {
  const QColor c = qcolor(colour);
  cpbParserCol->setProperty("colour", c);
  cpbParserCol->setStyleSheet(QString("background-color: %1;").arg(c.name()));
}

// Counts nested calls, so the controls change at the outermost pair alone: on, on, off, off runs
// through 1, 2, 1, 0, disabling at the first and enabling at the last. This also keeps the
// override cursor set and restored in pairs.
void TfrmPrintPreview::busy(bool on) {
  // Held at zero, so a surplus "off" cannot make the next "on" go unnoticed.
  FBusy = std::max(0, FBusy + (on ? 1 : -1));
  if (on && FBusy == 1) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QWidget* w : std::initializer_list<QWidget*>{sBtnExportAsImage, sBtnPrint, sBtnExportCmyk, sBtnPage1, sBtnPage2,
                                                      sclose1, scombdpi})
      w->setEnabled(false);
    sGaugeBuild->setValue(0);
    sGaugeBuild->show();
    // The cursor and the gauge are seen before the build holds the event loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else if (!on && FBusy == 0) {
    // The two page buttons are not in this list: whether they may be pressed depends on the side
    // shown, and refreshed() sets them from CanShowFront and CanShowBack.
    for (QWidget* w : std::initializer_list<QWidget*>{sBtnExportCmyk, sBtnPrint, sBtnExportAsImage, sclose1, scombdpi})
      w->setEnabled(true);
    sGaugeBuild->hide();
    QApplication::restoreOverrideCursor();
    if (sBtnPrint->isVisible()) sBtnPrint->setFocus();
  }
}

void TfrmPrintPreview::showZoom() { sLabelZoom->setText(QString("%1 %").arg(ImageEnView1->Zoom())); }

void TfrmPrintPreview::guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    showMessage(e.what());
  }
}

void TfrmPrintPreview::showMessage(const std::string& message) {
  if (FHost.ShowError)
    FHost.ShowError(message);
  else
    qt::ProgramWarning(this, message);
}

// The cast holds because makeEdit puts nothing but TEditorSpinBox objects into FEdits.
TEditorSpinBox& TfrmPrintPreview::editor(size_t i) const { return *static_cast<TEditorSpinBox*>(FEdits[i]); }

int TfrmPrintPreview::Execute(TdtpDocument& mainDoc) {
  // FormShow: the sheet pages and the controls before the window appears.
  Retranslate();
  FSheets->FormShow(mainDoc);
  const TPaperState& state = FSheets->State();
  for (size_t i = 0; i < FormatLengthCount; ++i) {
    // Changing decimals can round the value and emit a change, which must not reach the sheets as
    // an edit.
    const QSignalBlocker block(FEdits[i]);
    FEdits[i]->setDecimals(std::clamp(state.UnitDecimals, 0, 6));
    FEdits[i]->setSingleStep(state.UnitStep);
    FEdits[i]->setSuffix(qs(" " + state.UnitLabel));
    // Zero and the widest range are placeholders until ShowFormatValues brings the real lengths
    // and limits after the first showing.
    editor(i).Show(0, 0, TPreviewSheets::MaximumLength, state.UnitStep, FEdits[i]->decimals(), true);
  }
  // With printing attached the list offers the installed printers; without it, it shows just the
  // name of the sheets' printer.
  if (FPrinting) {
    FPrinting->FillPrinterList();
  } else {
    const QSignalBlocker block(sPrinterList1);
    sPrinterList1->clear();
    sPrinterList1->addItem(qs(FSheets->Printer().Name()));
  }
  // The back tab makes sense only if the sheets have a second page.
  const bool twoSides = FSheets->SheetPageCount() > 1;
  sPageControl1->setTabVisible(1, twoSides);
  // These buttons stay disabled until the sheets are ready: the timer in showEvent frees close and
  // print, and refreshed() the page buttons.
  sBtnPage1->setEnabled(false);
  sBtnPage2->setEnabled(false);
  sclose1->setEnabled(false);
  sBtnPrint->setEnabled(false);
  sLabel4->setText(qs(FSheets->SideLabel()));
  // Reset for each run, because the same window object can be executed again and has to activate
  // and fit anew.
  FActivated = false;
  FFitting = true;
  setWindowState(windowState() | Qt::WindowMaximized);
  const int result = exec();
  // FormCloseQuery and FormClose: the sheets dropped, the main window resumed.
  ImageEnView1->SetImage({});
  ImageEnView1->hide();
  FSheets->FormClose();
  return result;
}

void TfrmPrintPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can receive several show events in one run, for example when it is restored after
  // minimising; the sheets are to be activated once.
  if (FActivated) return;
  FActivated = true;
  // FormActivate once the window is on the screen.
  QTimer::singleShot(0, this, [this] {
    guarded([this] { FSheets->FormActivate(); });
    {
      const QSignalBlocker block(sclist1);
      sclist1->clear();
      for (const std::string& name : FSheets->SheetNames()) sclist1->addItem(qs(ShownPaperName(name)));
      sclist1->setCurrentIndex(FSheets->SheetIndex());
    }
    ShowFormatValues();
    sclose1->setEnabled(true);
    sBtnPrint->setEnabled(true);
    ImageEnView1->show();
    // Fitted after show(), when the viewport has its real size.
    fitImage();
  });
}

// Called by the TPreviewPrinting constructor. The settings and print buttons, hidden by
// buildWindow, appear only with such an object attached.
void TfrmPrintPreview::AttachPrinting(TPreviewPrinting* printing) {
  FPrinting = printing;
  sBtnPrinterSettings->setVisible(printing != nullptr);
  sBtnPrint->setVisible(printing != nullptr);
}

void TfrmPrintPreview::closeEvent(QCloseEvent* event) {
  // A running job reads the sheets that Execute drops once the window has closed, so the window
  // stays open until the job ends.
  if (FPrinting && FPrinting->Printing()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() without a close event, so the test for a running job
// is needed here as well.
void TfrmPrintPreview::reject() {
  if (FPrinting && FPrinting->Printing()) return;
  QDialog::reject();
}

void TfrmPrintPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Delayed until the layout has passed the new size on to the scroll area; fittingZoom would
  // otherwise measure the old viewport.
  if (FFitting) QTimer::singleShot(0, this, [this] { fitImage(); });
}

// Reads lengths, limits and the cut flag back from the sheets into the controls. It runs after
// activation and after a change of sheet, as both can bring other limits.
void TfrmPrintPreview::ShowFormatValues() {
  const TPreviewSheets::TFormatValues v = FSheets->ShowFormatValues();
  for (size_t i = 0; i < FormatLengthCount; ++i) {
    const TPreviewSheets::TLengthRange range = FSheets->LengthRange(TFormatLength(i));
    editor(i).Show(v.Lengths[i], range.Low, range.High, FEdits[i]->singleStep(), FEdits[i]->decimals(), true);
  }
  const QSignalBlocker block(chbDrawCutmarks);
  chbDrawCutmarks->setChecked(v.Cut);
}

int32_t TfrmPrintPreview::fittingZoom() const {
  const QImage& image = ImageEnView1->Image();
  if (image.isNull()) return PageZoom;
  const QSize room = FScroll->viewport()->size() - QSize(2 * kViewMargin, 2 * kViewMargin);
  // The tighter side decides: room of 1000 by 700 for an image of 2000 by 1000 gives 50 and 70
  // percent, so 50 is taken. An image too large for even 1 percent is still shown at 1.
  const int zoom = std::min(room.width() * 100 / std::max(image.width(), 1), room.height() * 100 / std::max(image.height(), 1));
  return std::max(zoom, 1);
}

void TfrmPrintPreview::fitImage() {
  if (!ImageEnView1->Image().isNull()) ImageEnView1->SetZoom(fittingZoom());
}

// Brings the window in line with the sheets after they report a refresh: labels, page buttons,
// tab, map and image. It reads from FSheets and changes nothing there.
void TfrmPrintPreview::refreshed() {
  const int32_t side = FSheets->CurrentSide();
  sLabel4->setText(qs(FSheets->SideLabel()));
  slabel9->setText(qs(FSheets->PrinterLabel()));
  sLabel10->setText(qs(FSheets->FormLabel()));
  sBtnPage1->setEnabled(FSheets->CanShowFront());
  sBtnPage2->setEnabled(FSheets->CanShowBack());
  {
    // Without the block, setCurrentIndex would emit currentChanged, whose handler calls ShowSide
    // and so starts again from within a refresh.
    const QSignalBlocker block(sPageControl1);
    sPageControl1->setCurrentIndex(side);
  }
  scpanelvl->SetMap(FSheets->Map());
  // With no image for this side the last one stays on view.
  if (const gr32::TBitmap32* image = FSheets->SideImage(side)) ImageEnView1->SetImage(toImage(*image));
  if (FFitting) fitImage();
}

void TfrmPrintPreview::L1Click() {
  if (!FHost.ChooseTemplate) return;
  const std::string file = FHost.ChooseTemplate();
  // Redraws the window at once where the chooser covered it, before loading the template holds the
  // event loop.
  repaint();
  // An empty file name means that nothing was chosen. The cell is the one the menu was opened on,
  // kept in p1.
  if (!file.empty()) guarded([this, &file] { FSheets->LoadTemplate(p1->text().toStdString(), file); });
}

void TfrmPrintPreview::E1Click() {
  EditData->setWindowTitle(E1->text());
  // The cell must be set before exec(), because the dialog reads its texts as it is shown.
  EditData->SetCell(p1->text().toStdString());
  if (EditData->exec() == QDialog::Accepted) EditData->hide();
}

}  // namespace vistrel::printing
