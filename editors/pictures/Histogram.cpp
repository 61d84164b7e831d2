/*
 * Draws a shape's channel histograms and runs the dialog around them. The window asks FRules to
 * measure the shape, then hands the bins to the chart, which keeps its own copy and repaints. The
 * four series boxes only show or hide what is already measured, while the auto-levels box changes
 * the shape through the rules and shows the new bins. Exceptions from the rules end in a message
 * box, after which the window still refreshes from what the rules hold.
 */
#include "editors/pictures/Histogram.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

constexpr int32_t kMargin = 8;

}  // namespace

THistogramChart::THistogramChart(QWidget* parent) : QWidget(parent) {
  setObjectName("Chart1");
  // A virtual call in a constructor resolves to this class's own version, so the minimum is 560 x
  // 300.
  setMinimumSize(sizeHint());
}

void THistogramChart::SetSeries(const THistograms& histograms) {
  FBins[size_t(THistogramSeries::srGray)] = histograms.GrayH;
  FBins[size_t(THistogramSeries::srBlue)] = histograms.BlueH;
  FBins[size_t(THistogramSeries::srGreen)] = histograms.GreenH;
  FBins[size_t(THistogramSeries::srRed)] = histograms.RedH;
  update();
}

void THistogramChart::SetSeriesVisible(THistogramSeries series, bool visible) {
  FVisible[size_t(series)] = visible;
  update();
}

void THistogramChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const int32_t labelHeight = fontMetrics().height();
  // The strip left below the plot holds the axis ticks and, from 4 pixels under the base, the
  // labels.
  const QRect plot(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin - labelHeight - 4);
  if (plot.width() < 1 || plot.height() < 1) return;
  // Maps a bin's left edge to a pixel; 256 gives the right end of the plot. Bars share these
  // rounded edges, so they leave no gaps but differ in width: at 560 pixels wide, bin 3 starts at
  // offset 6 and bin 4 at 9, while bin 0 is only 2 wide.
  const auto x = [&](int32_t bin) {
    return plot.left() + int32_t(std::lround(bin * double(plot.width()) / 256));
  };
  // QRect's bottom is the last row inside, so this is the first row below the bars.
  const int32_t base = plot.bottom() + 1;

  // The bottom axis: a line and the values every 50.
  painter.setPen(Qt::black);
  painter.drawLine(plot.left(), base, plot.right(), base);
  for (int32_t v = 0; v <= 250; v += 50) {
    const int32_t centre = (x(v) + x(v + 1)) / 2;
    painter.drawLine(centre, base, centre, base + 3);
    const QString text = QString::number(v);
    const int32_t w = fontMetrics().horizontalAdvance(text);
    painter.drawText(QRect(centre - w, base + 4, 2 * w, labelHeight), Qt::AlignHCenter | Qt::AlignTop, text);
  }

  uint64_t top = 0;
  for (size_t s = 0; s < 4; ++s)
    if (FVisible[s]) top = std::max(top, *std::max_element(FBins[s].begin(), FBins[s].end()));
  // Empty bins or no visible series leave just the axis; going on would divide by zero in y.
  if (top == 0) return;
  // The tallest visible bin reaches the top of the plot. With top 1000 and a height of 200, a
  // count of 3 rounds to one pixel and a count of 2 to none, so it gets no bar.
  const auto y = [&](uint64_t v) {
    return base - int32_t(std::lround(double(v) * plot.height() / double(top)));
  };

  // Indexed by the first three THistogramSeries values, so the two orders must stay in step. Later
  // series cover earlier ones.
  const QColor fills[3] = {Qt::black, QColor(0, 0, 255), QColor(0, 255, 0)};
  for (size_t s = 0; s < 3; ++s) {
    if (!FVisible[s]) continue;
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t t = y(FBins[s][size_t(i)]);
      // Both corners belong to a QRect built from two points, hence the 1 taken off the right and
      // bottom edges.
      if (t < base) painter.fillRect(QRect(QPoint(x(i), t), QPoint(x(i + 1) - 1, base - 1)), fills[s]);
    }
  }
  // Red: the outline of its bars, so the series behind it stay in sight.
  if (FVisible[size_t(THistogramSeries::srRed)]) {
    const THistogramBins& red = FBins[size_t(THistogramSeries::srRed)];
    QPainterPath outline(QPointF(x(0), base));
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t t = y(red[size_t(i)]);
      outline.lineTo(x(i), t);
      outline.lineTo(x(i + 1), t);
    }
    outline.lineTo(x(256), base);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
  }
}

TfmHistogram::TfmHistogram(QWidget* parent) : QDialog(parent) {
  setObjectName("fmHistogram");
  // A dialog border: no minimise or maximise, the size its contents give.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(lc("fmHistogram.Caption"));
  auto* column = new QVBoxLayout(this);
  column->setSizeConstraint(QLayout::SetFixedSize);
  FChart = new THistogramChart(this);
  column->addWidget(FChart);
  auto* row = new QHBoxLayout;
  // The name serves as object name and as part of the caption key, such as
  // "fmHistogram.chbRed.Caption". The initial state is set before any signal is connected, so it
  // must agree with the chart's default of showing all four series.
  const auto box = [&](const char* name, bool checked) {
    auto* b = new QCheckBox(lc((std::string("fmHistogram.") + name + ".Caption").c_str()), this);
    b->setObjectName(name);
    b->setChecked(checked);
    row->addWidget(b);
    return b;
  };
  FGrayScale = box("chbGrayScale", true);
  FRed = box("chbRed", true);
  FGreen = box("chbGreen", true);
  FBlue = box("chbBlue", true);
  row->addSpacing(16);
  FAutoLevels = box("chbAutoLevels", false);
  row->addStretch(1);
  FOk = new QPushButton(lc("strBtnOk"), this);
  FOk->setObjectName("btnOK");
  FOk->setDefault(true);
  row->addWidget(FOk);
  column->addLayout(row);

  const auto follow = [this](QCheckBox* b, THistogramSeries series) {
    connect(b, &QCheckBox::toggled, this, [this, series](bool on) { FChart->SetSeriesVisible(series, on); });
  };
  follow(FGrayScale, THistogramSeries::srGray);
  follow(FRed, THistogramSeries::srRed);
  follow(FGreen, THistogramSeries::srGreen);
  follow(FBlue, THistogramSeries::srBlue);
  connect(FAutoLevels, &QCheckBox::toggled, this, [this](bool on) { SetAutoLevels(on); });
  connect(FOk, &QPushButton::clicked, this, [this] { done(1); });
}

// If measuring throws, the rules have already emptied their bins, so the chart goes blank and does
// not show old data. A null shape also gives empty bins and disables the auto-levels box.
void TfmHistogram::SetDataFromShape(TdtpShape* shape) {
  try {
    FRules.SetDataFromShape(shape);
  } catch (const std::exception& e) {
    report(e);
  }
  FAutoLevels->setEnabled(FRules.AutoLevelsEnabled());
  showHistograms();
}

void TfmHistogram::SetAutoLevels(bool value) {
  try {
    FRules.SetAutoLevels(value);
  } catch (const std::exception& e) {
    report(e);
  }
  // The box tells what the shape has, also when the change failed.
  const QSignalBlocker hold(FAutoLevels);
  FAutoLevels->setChecked(FRules.GetAutoLevels());
  showHistograms();
}

// Must follow each change of the rules' data, since the chart holds a copy.
void TfmHistogram::showHistograms() { FChart->SetSeries(FRules.Histograms()); }

void TfmHistogram::report(const std::exception& error) {
  qt::ProgramWarning(this, error.what());
}

// The shape must outlive the call, which returns when the modal window closes.
void OpenHistogram(TdtpShape& shape, QWidget* parent) {
  TfmHistogram window(parent);
  window.SetDataFromShape(&shape);
  // Gives the window its final size before its centre is used for placing it.
  window.adjustSize();
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.exec();
}

}  // namespace vistrel::editors
