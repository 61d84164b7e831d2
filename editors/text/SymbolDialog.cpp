/*
 * Lets the user pick one single-byte code from a grid and hands it to a callback, as often as
 * wanted before the dialog closes. SetFontName drives the display: it rebuilds the cells for the
 * face, checks the selection against them, has the grid redraw its stored picture and refreshes
 * the preview. Clicks in the grid go back through SelectCode, which alone sets a new choice.
 * Between calls FSelected is either -1 or the code of an offered and enabled cell, and the preview
 * indexes FCells relying on that.
 */
#include "editors/text/SymbolDialog.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/fonts/Fonts.h"
#include "platform/gr32/GR32.h"

namespace vistrel::editors {
namespace {

// All in pixels. The cell pitch includes one pixel of grid line, so 25 are left inside each cell.
constexpr int32_t kCell = 26;
constexpr int32_t kCellEm = 17;
constexpr int32_t kPreview = 72;
constexpr gr32::TColor32 kNavy = 0xFF000080;

// The first QImage only wraps the bitmap's pixels, so the copy is needed: drawCharacter's bitmap
// is destroyed when that function returns, and the image outlives it.
QImage toImage(const gr32::TBitmap32& bitmap) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.GetBits()), bitmap.GetWidth(), bitmap.GetHeight(),
                bitmap.GetWidth() * 4, QImage::Format_ARGB32)
      .copy();
}

// One character in a box of size x size, centred on its advance and the face's cell.
QImage drawCharacter(const fonts::TFont& font, char16_t c, int32_t size, gr32::TColor32 back, gr32::TColor32 ink) {
  gr32::TBitmap32 bitmap;
  bitmap.SetSize(size, size);
  bitmap.Clear(back);
  const std::u16string text(1, c);
  const gr32::TPoint extent = font.TextExtent(text);
  // Half of the space left over goes before the text: an extent of 10 in a box of 26 starts at 8.
  font.TextOut(bitmap, (size - extent.X) / 2, (size - extent.Y) / 2, text, ink);
  return toImage(bitmap);
}

}  // namespace

class TSymbolGridView : public QWidget {
 public:
  explicit TSymbolGridView(TmxSymbolDlg& dialog) : QWidget(&dialog), FDialog(dialog) {
    setObjectName("grid");
    // 224 codes in 16 columns make 14 rows, so the widget is 417 x 365 pixels; the extra pixel
    // holds the closing line.
    const int32_t rows = (0x100 - kFirstSymbolCode) / kSymbolColumns;
    setFixedSize(kSymbolColumns * kCell + 1, rows * kCell + 1);
  }

  // Draws all cells into FImage once, so that a repaint copies one picture and adds the selection
  // frame. It has to run again whenever the face or the cells change, while a new selection needs
  // just update().
  void Render() {
    FImage = QImage(size(), QImage::Format_RGB32);
    FImage.fill(Qt::white);
    QPainter painter(&FImage);
    std::unique_ptr<fonts::TFont> font;
    try {
      font = std::make_unique<fonts::TFont>(FDialog.FontName(), -kCellEm, 0);
    } catch (const fonts::EFontError&) {
      // Nothing installed at all: the cells stay empty.
    }
    for (size_t i = 0; i < FDialog.Cells().size(); ++i) {
      const TSymbolCell& cell = FDialog.Cells()[i];
      const QRect box = cellRect(static_cast<int32_t>(i));
      if (!cell.Offered) {
        painter.fillRect(box, QColor(0xB0, 0xB0, 0xB0));
      } else if (!cell.Enabled || !font) {
        painter.fillRect(box, QColor(0xE8, 0xE8, 0xE8));
      } else {
        painter.drawImage(box.topLeft(), drawCharacter(*font, cell.Character, kCell, 0xFFFFFFFF, 0xFF000000));
      }
    }
    // The lines come last because a character image is 26 pixels wide from the box's corner and
    // covers the line to its right and the one below.
    painter.setPen(QColor(0x90, 0x90, 0x90));
    for (int32_t x = 0; x <= kSymbolColumns; ++x) painter.drawLine(x * kCell, 0, x * kCell, height());
    for (int32_t y = 0; y * kCell < height(); ++y) painter.drawLine(0, y * kCell, width(), y * kCell);
    update();
  }

  QRect cellRect(int32_t index) const {
    return QRect((index % kSymbolColumns) * kCell + 1, (index / kSymbolColumns) * kCell + 1, kCell - 1, kCell - 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
    if (FDialog.SelectedCode() >= kFirstSymbolCode) {
      painter.setPen(QPen(QColor(0, 0, 0x80), 2));
      // Shrunk by one pixel a side to keep the two-pixel pen inside the cell's box.
      painter.drawRect(cellRect(FDialog.SelectedCode() - kFirstSymbolCode).adjusted(1, 1, -1, -1));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    // The reverse of cellRect: a press at (30, 60) is column 1, row 2, so index 33, which is code
    // 0x41.
    const int32_t index = (p.y() / kCell) * kSymbolColumns + p.x() / kCell;
    if (index >= 0 && index < static_cast<int32_t>(FDialog.Cells().size()))
      FDialog.SelectCode(FDialog.Cells()[static_cast<size_t>(index)].Code);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    mousePressEvent(event);
    if (FDialog.SelectedCode() >= 0) FDialog.insert();
  }

 private:
  TmxSymbolDlg& FDialog;
  QImage FImage;
};

TmxSymbolDlg::TmxSymbolDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("mxSymbolDlg1");
  auto* column = new QVBoxLayout(this);
  // Keeps the dialog at its layout's size, so the user can't resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
  FGrid = new TSymbolGridView(*this);
  column->addWidget(FGrid);
  auto* row = new QHBoxLayout;
  pnlPreview = new QLabel(this);
  pnlPreview->setObjectName("pnlPreview");
  pnlPreview->setFixedSize(kPreview + 70, kPreview);
  pnlPreview->setAutoFillBackground(true);
  QPalette navy = pnlPreview->palette();
  navy.setColor(QPalette::Window, QColor(0, 0, 0x80));
  navy.setColor(QPalette::WindowText, Qt::white);
  pnlPreview->setPalette(navy);
  row->addWidget(pnlPreview);
  row->addStretch(1);
  btnInsert = new QPushButton(this);
  btnInsert->setObjectName("btnInsert");
  btnInsert->setFlat(true);
  btnOk = new QPushButton(this);
  btnOk->setObjectName("btnOk");
  btnOk->setFlat(true);
  row->addWidget(btnInsert, 0, Qt::AlignBottom);
  row->addWidget(btnOk, 0, Qt::AlignBottom);
  column->addLayout(row);
  connect(btnInsert, &QPushButton::clicked, this, [this] { insert(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  SetCaptions("Symbol", "&Insert", "OK");
  // Must stay last: it renders the grid and updates the preview and btnInsert, which all have to
  // exist by then.
  SetFontName("Tahoma");
}

TmxSymbolDlg::~TmxSymbolDlg() = default;

QWidget& TmxSymbolDlg::Grid() { return *FGrid; }

// The name is stored first because Render and showSelected read it to open their own fonts. When
// the face lookup throws, the cell list stays empty, no code can be selected and the grid shows
// bare lines.
void TmxSymbolDlg::SetFontName(const std::string& name) {
  FFontName = name;
  FCells.clear();
  try {
    FCells = SymbolCells(*fonts::TFontFace::Find(name, 0));
  } catch (const fonts::EFontError&) {
    FCells = {};
  }
  // The old choice survives a change of face if the new face can draw it; otherwise it is dropped
  // before showSelected looks it up in the new cells.
  if (FSelected >= 0 && !SelectCode(static_cast<uint8_t>(FSelected))) FSelected = -1;
  FGrid->Render();
  showSelected();
}

void TmxSymbolDlg::SetCaptions(const std::string& caption, const std::string& insertCaption, const std::string& ok) {
  setWindowTitle(QString::fromStdString(caption));
  btnInsert->setText(QString::fromStdString(insertCaption));
  btnOk->setText(QString::fromStdString(ok));
}

void TmxSymbolDlg::Execute() { exec(); }

// A refused code leaves the earlier selection as it was. Code 0x41 looks at index 33.
bool TmxSymbolDlg::SelectCode(uint8_t code) {
  if (code < kFirstSymbolCode) return false;
  const size_t index = code - kFirstSymbolCode;
  if (index >= FCells.size() || !FCells[index].Offered || !FCells[index].Enabled) return false;
  FSelected = code;
  showSelected();
  FGrid->update();
  return true;
}

// Also the place where btnInsert follows the selection, so it has to run after each change of
// FSelected.
void TmxSymbolDlg::showSelected() {
  btnInsert->setEnabled(FSelected >= 0);
  if (FSelected < 0) {
    pnlPreview->setPixmap(QPixmap());
    return;
  }
  QImage panel(pnlPreview->size(), QImage::Format_RGB32);
  panel.fill(QColor(0, 0, 0x80));
  QPainter painter(&panel);
  try {
    // 72 * 2 / 3 gives a size of 48. If the font can't be opened, the panel still shows the code's
    // numbers.
    const fonts::TFont font(FFontName, -(kPreview * 2 / 3), 0);
    const char16_t c = FCells[static_cast<size_t>(FSelected - kFirstSymbolCode)].Character;
    painter.drawImage(0, 0, drawCharacter(font, c, kPreview, kNavy, 0xFFFFFFFF));
  } catch (const fonts::EFontError&) {
  }
  painter.setPen(Qt::white);
  // Code 233 reads "233" over "0xE9": toUpper raises the hex digits but also the prefix, which the
  // replace puts back.
  painter.drawText(QRect(kPreview, 0, panel.width() - kPreview - 4, panel.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString("%1\n0x%2").arg(FSelected).arg(FSelected, 2, 16, QChar('0')).toUpper().replace("0X", "0x"));
  painter.end();
  pnlPreview->setPixmap(QPixmap::fromImage(panel));
}

// Doesn't close the dialog, so several characters can be inserted in a row.
void TmxSymbolDlg::insert() {
  if (FSelected < 0) return;
  if (OnInsertSymbol) OnInsertSymbol(static_cast<uint8_t>(FSelected));
}

}  // namespace vistrel::editors
