// TfmHistogram: the modal "Histogram" window of one shape. Four bar series over the channel values
// 0..255 (grey in black, blue, green in lime, red as an outline), each shown while its check box is
// checked, and "Auto-Levels", which adds and removes a brightness/contrast effect on the shape.
#pragma once

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>

#include "editors/pictures/HistogramRules.h"

class QCheckBox;
class QPushButton;

namespace vistrel::editors {

// The four series in the order they are drawn.
enum class THistogramSeries { srGray, srBlue, srGreen, srRed };

// The chart: bars 100 % wide, not stacked, drawn series by series on a white wall; no legend,
// title or left axis. The height scale follows the tallest visible bar.
class THistogramChart : public QWidget {
 public:
  explicit THistogramChart(QWidget* parent = nullptr);

  // Copies the bins of the four series.
  void SetSeries(const THistograms& histograms);
  void SetSeriesVisible(THistogramSeries series, bool visible);
  bool SeriesVisible(THistogramSeries series) const { return FVisible[size_t(series)]; }
  // The bin values a series shows (empty before SetSeries).
  const THistogramBins& SeriesBins(THistogramSeries series) const { return FBins[size_t(series)]; }
  QSize sizeHint() const override { return QSize(560, 300); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<THistogramBins, 4> FBins{};
  std::array<bool, 4> FVisible{true, true, true, true};
};

class TfmHistogram : public QDialog {
 public:
  explicit TfmHistogram(QWidget* parent = nullptr);

  void SetDataFromShape(TdtpShape* shape);
  void SetAutoLevels(bool value);

  THistogramRules& Rules() { return FRules; }
  THistogramChart& Chart1() { return *FChart; }
  QCheckBox& chbGrayScale() { return *FGrayScale; }
  QCheckBox& chbRed() { return *FRed; }
  QCheckBox& chbGreen() { return *FGreen; }
  QCheckBox& chbBlue() { return *FBlue; }
  QCheckBox& chbAutoLevels() { return *FAutoLevels; }
  QPushButton& btnOK() { return *FOk; }

 private:
  void showHistograms();
  // A failure of a measurement or of the effect's change, said in a message box, never thrown
  // into the event loop.
  void report(const std::exception& error);

  THistogramRules FRules;
  THistogramChart* FChart = nullptr;
  QCheckBox* FGrayScale = nullptr;
  QCheckBox* FRed = nullptr;
  QCheckBox* FGreen = nullptr;
  QCheckBox* FBlue = nullptr;
  QCheckBox* FAutoLevels = nullptr;
  QPushButton* FOk = nullptr;
};

// The main window's "Histogram" command: the window for the shape, shown modally over parent and
// freed.
void OpenHistogram(TdtpShape& shape, QWidget* parent = nullptr);

}  // namespace vistrel::editors
