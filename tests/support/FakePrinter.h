// A printer for tests: it records every call it is given and keeps the pages of its last job as
// bitmaps, so a test sees what was printed where.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/Printers.h"

namespace vistrel::print {

enum class TFakePrinterCallKind { fcBeginDoc, fcNewPage, fcEndDoc, fcAbort, fcDraw };
using enum TFakePrinterCallKind;

struct TFakePrinterCall {
  TFakePrinterCallKind Kind = fcBeginDoc;
  int32_t Page = 0;  // the page the call was made on (1 for fcBeginDoc)
  // fcDraw: the destination in device pixels and the size of the bitmap drawn there.
  gr32::TRect Dest;
  int32_t BitmapWidth = 0;
  int32_t BitmapHeight = 0;
  friend bool operator==(const TFakePrinterCall&, const TFakePrinterCall&) = default;
};

class TFakePrinter : public TPrinter {
 public:
  // portrait: the metrics in portrait orientation (landscape turns them, see TurnMetrics).
  explicit TFakePrinter(const TPrinterMetrics& portrait, std::string name = "Fake printer");
  ~TFakePrinter() override;

  std::string GetPrinterName() const override { return FName; }
  TPrinterMetrics GetMetrics() const override;

  // Every backend call since construction or ClearCalls, a failed BeginDoc included.
  const std::vector<TFakePrinterCall>& GetCalls() const { return FCalls; }
  void ClearCalls() { FCalls.clear(); }
  // How many draws the log holds.
  int32_t GetDrawCount() const;

  // The pages of the last job, kept after it ended or was dropped until the next BeginDoc. Each is
  // the printable area (PageWidth x PageHeight), white where nothing was drawn, every drawn pixel
  // opaque; a draw lands by nearest-neighbour stretching, clipped to the page.
  int32_t GetPageCount() const { return static_cast<int32_t>(FPages.size()); }
  const gr32::TBitmap32& GetPage(int32_t index) const;
  // True when the last job was ended by EndDoc (not aborted or failed).
  bool GetDelivered() const { return FDelivered; }
  // The title the last job was started with.
  const std::string& GetJobTitle() const { return FJobTitle; }

  // Not empty: BeginDoc fails with this reason, as a printer that cannot be reached (the error
  // then reads "Cannot start printing on \"<name>\". <reason>").
  std::string FailBeginDoc;
  // Above 0: the draw of that number (counted from 1 in each job) fails with EPrinterError
  // "Device failure", as a device that breaks in the middle of a job.
  int32_t FailDrawNumber = 0;
  // False: no page bitmaps are kept (for metrics too large to hold), only the calls.
  bool KeepPages = true;

 protected:
  void DoBeginDoc() override;
  void DoNewPage() override;
  void DoEndDoc() override;
  void DoAbort() noexcept override;
  void DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override;

 private:
  void addPage();
  void record(TFakePrinterCallKind kind) noexcept;

  std::string FName;
  TPrinterMetrics FPortrait;
  std::vector<TFakePrinterCall> FCalls;
  std::vector<std::unique_ptr<gr32::TBitmap32>> FPages;
  bool FDelivered = false;
  std::string FJobTitle;
  int32_t FDraws = 0;
};

}  // namespace vistrel::print
