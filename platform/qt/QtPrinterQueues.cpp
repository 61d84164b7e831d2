/*
 * Collects a description of each installed printer from Qt and completes it with the driver
 * options and default resolution that CupsQueueDriver reports. One QPrinter per queue is reused to
 * measure its papers, each paper resetting the page size. The list is built afresh on each call.
 */
#include "platform/qt/QtPrinterQueues.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <utility>

namespace vistrel::qt {
namespace {

// Changes the page size and orientation of printer, so its earlier layout is lost.
print::TQueuePaper PaperOf(QPrinter& printer, const QPageSize& size) {
  print::TQueuePaper paper;
  paper.Name = size.name().toStdString();
  const QSizeF mm = size.size(QPageSize::Millimeter);
  // Papers are stored upright whichever way the queue names them: 297 by 210 mm becomes width 210,
  // height 297.
  paper.WidthMm = std::min(mm.width(), mm.height());
  paper.HeightMm = std::max(mm.width(), mm.height());
  // The queue's unprintable border is the page layout's least margin for that paper.
  printer.setPageSize(size);
  // Set after the page size and before the layout is read, so that the margins below belong to
  // this paper held upright.
  printer.setPageOrientation(QPageLayout::Portrait);
  QPageLayout layout = printer.pageLayout();
  layout.setMargins(layout.minimumMargins());
  const QRectF full = layout.fullRect(QPageLayout::Millimeter);
  const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
  // Each border is the gap between sheet and printable area: a sheet from 0 to 210 mm with
  // printing from 4 to 206 gives 4 left and 4 right. Small negative rounding results become 0.
  paper.LeftMm = std::max(0.0, paint.left() - full.left());
  paper.TopMm = std::max(0.0, paint.top() - full.top());
  paper.RightMm = std::max(0.0, full.right() - paint.right());
  paper.BottomMm = std::max(0.0, full.bottom() - paint.bottom());
  return paper;
}

}  // namespace

std::vector<print::TPrinterQueue> InstalledPrinterQueues() {
  std::vector<print::TPrinterQueue> queues;
  const QString defaultName = QPrinterInfo::defaultPrinterName();
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    print::TPrinterQueue q;
    q.Name = info.printerName().toStdString();
    q.IsDefault = info.printerName() == defaultName;
    QPrinter printer(info, QPrinter::HighResolution);
    for (const QPageSize& size : info.supportedPageSizes()) q.Papers.push_back(PaperOf(printer, size));
    q.DefaultPaper = info.defaultPageSize().name().toStdString();
    for (int dpi : info.supportedResolutions()) q.Resolutions.push_back(dpi);
    // Ascending order is needed below, where back() stands for the highest value. With 300, 600
    // and 1200, a driver default of 600 gives 600, and none gives 1200.
    std::sort(q.Resolutions.begin(), q.Resolutions.end());
    // The queue's own default, else its highest.
    print::TQueueDriver driver = print::CupsQueueDriver(q.Name);
    q.DefaultResolution = driver.DefaultResolution > 0 ? driver.DefaultResolution
                          : q.Resolutions.empty()      ? 0
                                                       : q.Resolutions.back();
    q.Options = std::move(driver.Options);
    const QList<QPrinter::DuplexMode> duplex = info.supportedDuplexModes();
    q.Duplex = duplex.contains(QPrinter::DuplexLongSide) || duplex.contains(QPrinter::DuplexShortSide);
    q.Colour = info.supportedColorModes().contains(QPrinter::Color);
    queues.push_back(std::move(q));
  }
  return queues;
}

}  // namespace vistrel::qt
