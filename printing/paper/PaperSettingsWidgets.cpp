/*
 * Shows the paper settings in Qt widgets and sends the user's input to TfrmMainPaper, which holds
 * the values. Input calls one of its methods, that raises OnChanged, and Refresh then copies its
 * fields into the widgets. Because Refresh sets widgets whose signals lead back to the same
 * methods, those signals are blocked while it does so. The page fills the vendor list first and
 * the format names second, as the names depend on the chosen vendor.
 */
#include "printing/paper/PaperSettingsWidgets.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {
namespace {

using qt::qs;

}  // namespace

TLayoutPreviewWidget::TLayoutPreviewWidget(QWidget* parent) : QWidget(parent) {}

void TLayoutPreviewWidget::SetPreview(const std::optional<TLayoutPreview>& preview, const std::string& caption) {
  // The preview is copied, so a later repaint does not depend on the owner still holding it.
  FPreview = preview;
  FCaption = qs(caption);
  update();
}

void TLayoutPreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Nothing is filled: the page's own skin colour shows behind the frame and its caption, so the
  // caption keeps the skin's text colour on the skin's background. The frame leaves a gap for it.
  painter.setPen(palette().color(QPalette::Mid));
  const int captionHeight = fontMetrics().height();
  const int top = captionHeight / 2, right = width() - 1, bottom = height() - 1;
  // The top line runs at half the caption's height and is broken around the text: a caption 60
  // wide leaves a gap from 8 to 76. A long caption ends the gap at the right edge, so the line is
  // never drawn backwards.
  const int gapLeft = 8, gapRight = std::min(right, gapLeft + fontMetrics().horizontalAdvance(FCaption) + 8);
  painter.drawLine(0, top, gapLeft, top);
  painter.drawLine(gapRight, top, right, top);
  painter.drawLine(right, top, right, bottom);
  painter.drawLine(right, bottom, 0, bottom);
  painter.drawLine(0, bottom, 0, top);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QPoint(12, fontMetrics().ascent()), FCaption);
  if (!FPreview || !FPreview->Visible) return;
  // Shape positions count from the sheet's corner, so the origin moves there before the clip is
  // set and the shapes are drawn.
  painter.translate(FPreview->Left, FPreview->Top);
  // The sheet is the panel: a card past its edge is cut there.
  painter.setClipRect(QRect(0, 0, FPreview->Width, FPreview->Height));
  for (const TPreviewShape& shape : FPreview->Shapes) {
    // A shape that scaled down to 0 still gets one pixel, so thin cells and folds stay visible.
    const QRect r(shape.Left, shape.Top, std::max(shape.Width, 1), std::max(shape.Height, 1));
    switch (shape.Kind) {
      case TPreviewShape::pkSheet:
        painter.fillRect(r, Qt::white);
        painter.setPen(Qt::black);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height; the adjustment keeps the outline inside the filled area.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        break;
      case TPreviewShape::pkCell:
        // A shape's default pen outlines each cell, so that cards that touch stay apart.
        painter.fillRect(r, QColor(0, 0, 255));
        painter.setPen(Qt::black);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        break;
      case TPreviewShape::pkFold: {
        QPen pen(Qt::red);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        // A fold is drawn as a single line: with a height of at most 1 it runs across, otherwise
        // down its left side.
        if (shape.Height <= 1)
          painter.drawLine(r.left(), r.top(), r.right(), r.top());
        else
          painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        break;
      }
    }
  }
}

TUnitSpinBox::TUnitSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  // Without tracking, the value is reported when the entry is finished and not at each key, so
  // typing 12 does not first apply a bleed of 1.
  setKeyboardTracking(false);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double) {
    if (!FShowing && OnTyped) OnTyped(cleanText().toStdString());
  });
}

void TUnitSpinBox::Show(const TBleedSpin& spin) {
  // Setting decimals, range or value can emit valueChanged. Passed on as typed text, that would
  // replace the owner's exact bleed with its rounded display.
  FShowing = true;
  const QSignalBlocker block(this);
  // The decimals come before the value, since setValue rounds to the decimals in force; the range
  // comes before it too, or an old limit could cut it.
  setDecimals(spin.Decimals);
  // Above the maximum is the owner's to refuse: it sets such a value back to the maximum.
  setRange(spin.MinValue, 1.0e6);
  setSingleStep(spin.Increment);
  setValue(spin.Value);
  FShowing = false;
}

// The base class is not called, so the box changes only when the owner shows the new value. A page
// key, which steps by 10, calls the handler ten times.
void TUnitSpinBox::stepBy(int steps) {
  // The owner steps the exact value and shows the result.
  for (int i = 0; i < std::abs(steps); ++i) {
    if (steps > 0 && OnUp) OnUp();
    if (steps < 0 && OnDown) OnDown();
  }
}

void TUnitSpinBox::keyPressEvent(QKeyEvent* event) {
  // The base class goes first because it commits the typed text; OnTyped thus sets the new bleed
  // before OnEnter applies the page size.
  QDoubleSpinBox::keyPressEvent(event);
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter) OnEnter();
}

void TUnitSpinBox::focusOutEvent(QFocusEvent* event) {
  // As with Enter, pending text is committed first, so OnExit acts on the value just typed.
  QDoubleSpinBox::focusOutEvent(event);
  if (OnExit) OnExit();
}

TPaperSettingsPage::TPaperSettingsPage(TfrmMainPaper& paper, Tdatamod& data, TPaperState& state, QWidget* parent)
    : QWidget(parent), FPaper(paper), FData(data), FState(state) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  layout->addLayout(left);
  FVendor = new QLabel(this);
  FVendor->setObjectName("svendor");
  FPaperName = new QLabel(this);
  FPaperName->setObjectName("spaper");
  left->addWidget(FVendor);
  left->addWidget(FPaperName);
  cbbDefaultPageSize = new QComboBox(this);
  cbbDefaultPageSize->setObjectName("cbbDefaultPageSize");
  sdblselect = new QListWidget(this);
  sdblselect->setObjectName("sdblselect");
  left->addWidget(cbbDefaultPageSize);
  left->addWidget(sdblselect, 1);

  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  FFormat = new QGroupBox(this);
  FFormat->setObjectName("gbFormat");
  auto* format = FFormat;
  auto* formatForm = new QFormLayout(format);
  FManufacturer = new QLabel(format);
  FManufacturer->setObjectName("smanuf1");
  FFormatName = new QLabel(format);
  FFormatName->setObjectName("sfmtname1");
  formatForm->addRow(FManufacturer);
  formatForm->addRow(FFormatName);
  right->addWidget(format);
  FSize = new QGroupBox(this);
  FSize->setObjectName("gbSize");
  auto* size = FSize;
  auto* sizeForm = new QFormLayout(size);
  FWidth = new QLabel(size);
  FWidth->setObjectName("sbuswidth1");
  FHeight = new QLabel(size);
  FHeight->setObjectName("sbusheight1");
  FWidthLabel = new QLabel(size);
  FHeightLabel = new QLabel(size);
  sizeForm->addRow(FWidthLabel, FWidth);
  sizeForm->addRow(FHeightLabel, FHeight);
  right->addWidget(size);
  sLayout1 = new TLayoutPreviewWidget(this);
  // The same two sizes are given to MakeLayoutPreview, so the widget must keep them for the
  // drawing to fit its frame.
  sLayout1->setFixedSize(paper.sLayout1Width, paper.sLayout1Height);
  right->addWidget(sLayout1);
  sBitBtn4 = new QPushButton(this);
  sBitBtn4->setObjectName("sBitBtn4");
  right->addWidget(sBitBtn4, 0, Qt::AlignLeft);
  // The handler is looked up at the click, so it may be set after the page is built.
  connect(sBitBtn4, &QPushButton::clicked, this, [this] {
    if (OnChangeLayout) OnChangeLayout();
  });
  auto* bleedRow = new QHBoxLayout;
  FBleedLabel = new QLabel(this);
  bleedRow->addWidget(FBleedLabel);
  spinbleed = new TUnitSpinBox(this);
  spinbleed->setObjectName("spinbleed");
  bleedRow->addWidget(spinbleed);
  FShowBleed = new QCheckBox(this);
  FShowBleed->setObjectName("sCheckBox4");
  bleedRow->addWidget(FShowBleed);
  right->addLayout(bleedRow);
  FRoundedBleed = new QCheckBox(this);
  FRoundedBleed->setObjectName("snaroza1");
  right->addWidget(FRoundedBleed);
  auto* units = new QHBoxLayout;
  FInch = new QRadioButton(this);
  FInch->setObjectName("sRadioButton1");
  FMm = new QRadioButton(this);
  FMm->setObjectName("sRadioButton2");
  FCm = new QRadioButton(this);
  FCm->setObjectName("sRadioButton3");
  units->addWidget(FInch);
  units->addWidget(FMm);
  units->addWidget(FCm);
  right->addLayout(units);
  right->addStretch(1);

  connect(cbbDefaultPageSize, &QComboBox::currentTextChanged, this, [this](const QString& vendor) {
    // The owner narrows the names to the vendor first; fillNames then reads the narrowed list.
    FPaper.cbbDefaultPageSizeChange(vendor.toStdString());
    fillNames();
  });
  connect(sdblselect, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    FState.CurrentVendor = cbbDefaultPageSize->currentText().toStdString();
    // The row's text is translated, so the stored name is taken from its user data. The print name
    // is cleared because a row identifies only vendor and model.
    FState.CurrentPaperModel = item->data(Qt::UserRole).toString().toStdString();
    FState.CurrentPaperPrint.clear();
    FPaper.sdblselectClick();
  });
  spinbleed->OnTyped = [this](const std::string& text) { FPaper.SetBleedText(text); };
  spinbleed->OnUp = [this] { FPaper.BleedSpinUpClick(); };
  spinbleed->OnDown = [this] { FPaper.BleedSpinDownClick(); };
  spinbleed->OnExit = [this] { FPaper.spinbleedExit(); };
  spinbleed->OnEnter = [this] { FPaper.spinbleedKeyDown(vcl::VK_RETURN); };
  // toggled also fires when code sets the box, which is why Refresh blocks it. The unit buttons
  // use clicked, which only the user raises, and need no blocker.
  connect(FShowBleed, &QCheckBox::toggled, this, [this](bool on) { FPaper.sCheckBox4Click(on); });
  connect(FRoundedBleed, &QCheckBox::toggled, this, [this](bool on) { FPaper.snaroza1Click(on); });
  connect(FInch, &QRadioButton::clicked, this, [this] { FPaper.sRadioButton1Click(); });
  connect(FMm, &QRadioButton::clicked, this, [this] { FPaper.sRadioButton2Click(); });
  connect(FCm, &QRadioButton::clicked, this, [this] { FPaper.sRadioButton3Click(); });
  // Connected after the widgets exist and before FillVendors, which already leads to a Refresh
  // through the owner.
  FPaper.OnChanged = [this] { Refresh(); };
  // Told once the design is open, not from inside its reading.
  FPaper.OnMessage = [this](const std::string& text) {
    // The text is captured by value because the call runs later from the event loop; with this
    // page as context it is dropped if the page is gone by then.
    QTimer::singleShot(0, this, [this, text] {
      qt::ProgramWarning(window(), text);
    });
  };
  FillVendors();
  Retranslate();
  Refresh();
}

void TPaperSettingsPage::Retranslate() {
  const auto lc = [](const char* name) { return qs(lang::LangConstant(name)); };
  sBitBtn4->setText(lc("strChangeLayout"));
  {
    const QSignalBlocker block(sdblselect);
    // The rows are rebuilt because their shown names depend on the language; the stored names in
    // them do not.
    fillNames();
  }
  FPaperName->setText(qs(ShownPaperName(FPaper.spaper)));
  FFormatName->setText(qs(ShownPaperName(FPaper.sfmtname1)));
  FFormat->setTitle(lc("psFormat"));
  FSize->setTitle(lc("fmtSize"));
  FWidthLabel->setText(lc("fmtWidth"));
  FHeightLabel->setText(lc("fmtHeight"));
  FBleedLabel->setText(lc("psBleed"));
  FShowBleed->setText(lc("psShowBleed"));
  FRoundedBleed->setText(lc("psRoundedBleed"));
  FInch->setText(lc("psInch"));
  FMm->setText(lc("psMm"));
  FCm->setText(lc("psCm"));
  // The layout group's caption starts with its translated name.
  if (const std::string hint = lang::LangConstant("fmtLayout"); hint != FPaper.sLayout1Hint) {
    // The hint is stored before the preview is drawn anew, since ShowLayoutPreview builds the
    // caption from it.
    FPaper.sLayout1Hint = hint;
    if (FPaper.scpanelvl) FPaper.ShowLayoutPreview();
  }
}

void TPaperSettingsPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void TPaperSettingsPage::FillVendors() {
  if (!FData.IsOpen()) return;
  // Clearing and filling the box would report each passing text as a chosen vendor. The signals
  // are held back and the owner is told once, below, of the final one.
  const QSignalBlocker block(cbbDefaultPageSize);
  cbbDefaultPageSize->clear();
  for (const std::string& vendor : FData.VendorList()) cbbDefaultPageSize->addItem(qs(vendor));
  // MatchFixedString ignores case. A vendor that is not in the list gives -1, and the first entry
  // is shown instead.
  const int index = cbbDefaultPageSize->findText(qs(FState.CurrentVendor), Qt::MatchFixedString);
  cbbDefaultPageSize->setCurrentIndex(std::max(index, 0));
  FPaper.cbbDefaultPageSizeChange(cbbDefaultPageSize->currentText().toStdString());
  fillNames();
}

void TPaperSettingsPage::fillNames() {
  if (!FData.IsOpen()) return;
  sdblselect->clear();
  // Shown in the user's language; the stored name goes with each row.
  for (const std::string& name : FData.NameList()) {
    // Passing the list to the constructor already adds the item, and the list owns it.
    auto* item = new QListWidgetItem(qs(ShownPaperName(name)), sdblselect);
    item->setData(Qt::UserRole, qs(name));
  }
  selectCurrentName();
}

void TPaperSettingsPage::selectCurrentName() {
  // Compares stored names without regard to case and stops at the first match; with no match the
  // current row stays as it is.
  for (int row = 0; row < sdblselect->count(); ++row)
    if (sdblselect->item(row)->data(Qt::UserRole).toString().compare(qs(FState.CurrentPaperModel), Qt::CaseInsensitive) == 0)
      return sdblselect->setCurrentRow(row);
}

void TPaperSettingsPage::Refresh() {
  FVendor->setText(qs(FPaper.svendor));
  FPaperName->setText(qs(ShownPaperName(FPaper.spaper)));
  FManufacturer->setText(qs(FPaper.smanuf1));
  FFormatName->setText(qs(ShownPaperName(FPaper.sfmtname1)));
  FWidth->setText(qs(FPaper.sbuswidth1));
  FHeight->setText(qs(FPaper.sbusheight1));
  sLayout1->SetPreview(FPaper.scpanelvl, FPaper.sLayout1Caption);
  {
    const QSignalBlocker block(sdblselect);
    selectCurrentName();
  }
  // Show carries its own guards, so no blocker is needed around it.
  spinbleed->Show(FPaper.spinbleed);
  {
    const QSignalBlocker block(FShowBleed);
    FShowBleed->setChecked(FPaper.sCheckBox4);
  }
  {
    const QSignalBlocker block(FRoundedBleed);
    FRoundedBleed->setChecked(FPaper.snaroza1);
  }
  // The three buttons share a parent and exclude one another, so unchecking the checked one has no
  // effect by itself; it goes off when the button whose flag is true is checked. This needs one
  // flag to be true, as selectUnit ensures.
  FInch->setChecked(FPaper.sRadioButton1);
  FMm->setChecked(FPaper.sRadioButton2);
  FCm->setChecked(FPaper.sRadioButton3);
}

}  // namespace vistrel::printing
