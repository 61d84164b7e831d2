// test-label: printing
#include "platform/print/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/gr32/GR32.h"
#include "tests/support/FakePrinter.h"

namespace vistrel::print {
namespace {

using gr32::TBitmap32;
using gr32::TRect;

// Checks the printer base behaviour through a fake device that records its calls and keeps its
// pages. PaperMetrics turns millimetres and resolution into device pixels, which give the fake its
// page size. A job runs from BeginDoc through draws and new pages to EndDoc or Abort, and calls
// outside that order must raise an error without reaching the device. The later tests cover the
// guard that ends a job on scope exit and the one printer shared by the whole program.
TPrinterMetrics SmallSheet() { return PaperMetrics(40, 30, 100, 100, 2, 3, 1, 1); }

// Only EPrinterError is turned into text; another exception type passes through and fails the
// test, so a wrong type cannot be mistaken for a wrong message.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EPrinterError& e) {
    return e.what();
  }
  return "(no EPrinterError)";
}

std::vector<TFakePrinterCallKind> Kinds(const TFakePrinter& p) {
  std::vector<TFakePrinterCallKind> k;
  for (const auto& c : p.GetCalls()) k.push_back(c.Kind);
  return k;
}

TEST(PaperMetrics, SheetsInDevicePixelsAndTurnedForLandscape) {
  // A4: 210 / 25.4 * 300 = 2480.3, 297 / 25.4 * 300 = 3507.9; at 600 dpi 4960.6 and 7015.7.
  EXPECT_EQ(PaperMetrics(210, 297, 300, 300), (TPrinterMetrics{300, 300, 2480, 3508, 0, 0, 2480, 3508}));
  EXPECT_EQ(PaperMetrics(210, 297, 600, 600), (TPrinterMetrics{600, 600, 4961, 7016, 0, 0, 4961, 7016}));
  // Borders of 2, 3, 1, 1 mm at 100 dpi: 7.9, 11.8, 3.9, 3.9 pixels.
  const TPrinterMetrics m = PaperMetrics(40, 30, 100, 200, 2, 3, 1, 1);
  // Each border is rounded by itself and the printable size is what remains, here 157 - 8 - 4 =
  // 145 across. Down the sheet 200 dpi counts: 30 mm give 236.2, so 236, and the 3 mm border gives
  // 23.6, so 24.
  EXPECT_EQ(m, (TPrinterMetrics{100, 200, 157, 236, 8, 24, 157 - 8 - 4, 236 - 24 - 8}));
  // Turning swaps each horizontal value with its vertical partner, the resolutions included, which
  // is why a second turn restores the sheet.
  EXPECT_EQ(TurnMetrics(m), (TPrinterMetrics{200, 100, 236, 157, 24, 8, 236 - 24 - 8, 157 - 8 - 4}));
  EXPECT_EQ(TurnMetrics(TurnMetrics(m)), m);
}

TEST(PaperMetrics, RefusesSheetsThatCannotExist) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Less obvious rows: borders of 100 and 110 mm use up all 210 mm and leave nothing to print on;
  // 1e12 mm would overflow a 32-bit pixel count; 0.01 mm at 300 dpi is 0.12 pixels, which rounds
  // to none.
  struct Case {
    double w, h;
    int32_t dx, dy;
    double l, t, r, b;
  } cases[] = {{0, 297, 300, 300, 0, 0, 0, 0},       {210, -1, 300, 300, 0, 0, 0, 0},
               {nan, 297, 300, 300, 0, 0, 0, 0},     {210, 297, 0, 300, 0, 0, 0, 0},
               {210, 297, 300, -5, 0, 0, 0, 0},      {210, 297, 300, 300, -1, 0, 0, 0},
               {210, 297, 300, 300, 100, 0, 110, 0}, {210, 297, 300, 300, 0, nan, 0, 0},
               {1e12, 297, 300, 300, 0, 0, 0, 0},    {0.01, 297, 300, 300, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { PaperMetrics(c.w, c.h, c.dx, c.dy, c.l, c.t, c.r, c.b); }), "Invalid paper size")
        << c.w << " x " << c.h << " at " << c.dx << " x " << c.dy;
  }
}

TEST(Printer, JobCallsOutOfOrderAreRefused) {
  TFakePrinter p(SmallSheet());
  TBitmap32 b(2, 2);
  EXPECT_FALSE(p.GetPrinting());
  EXPECT_EQ(p.GetPageNumber(), 0);
  EXPECT_EQ(ErrorOf([&] { p.NewPage(); }), "Printer is not currently printing");
  EXPECT_EQ(ErrorOf([&] { p.EndDoc(); }), "Printer is not currently printing");
  EXPECT_EQ(ErrorOf([&] { p.Draw(0, 0, b); }), "Printer is not currently printing");
  p.Abort();  // nothing to abort
  EXPECT_FALSE(p.GetAborted());

  p.BeginDoc();
  EXPECT_TRUE(p.GetPrinting());
  EXPECT_EQ(p.GetPageNumber(), 1);
  // A refused call does not disturb the running job: the pages below go on counting from 1 to 3.
  EXPECT_EQ(ErrorOf([&] { p.BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(ErrorOf([&] { p.SetOrientation(poLandscape); }), "Printing in progress");
  EXPECT_EQ(ErrorOf([&] { p.SetCopies(2); }), "Printing in progress");
  p.NewPage();
  p.NewPage();
  EXPECT_EQ(p.GetPageNumber(), 3);
  p.EndDoc();
  EXPECT_FALSE(p.GetPrinting());
  // The page number falls back to 0 outside a job, while the page count still tells how many pages
  // the finished job had.
  EXPECT_EQ(p.GetPageNumber(), 0);
  EXPECT_EQ(p.GetPageCount(), 3);
  EXPECT_TRUE(p.GetDelivered());
  // Only the refused calls made no backend call.
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcNewPage, fcNewPage, fcEndDoc}));
}

TEST(Printer, AbortDropsTheJobAndStaysAbortedUntilTheNextJob) {
  TFakePrinter p(SmallSheet());
  p.BeginDoc();
  p.Abort();
  EXPECT_FALSE(p.GetPrinting());
  EXPECT_TRUE(p.GetAborted());
  EXPECT_FALSE(p.GetDelivered());
  p.Abort();  // a second abort finds no job
  EXPECT_EQ(ErrorOf([&] { p.EndDoc(); }), "Printer is not currently printing");
  p.BeginDoc();
  EXPECT_FALSE(p.GetAborted());
  p.EndDoc();
  // Neither the second abort nor the refused EndDoc shows up here, so the device hears of the
  // dropped job once.
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcAbort, fcBeginDoc, fcEndDoc}));
}

TEST(Printer, SettingsBetweenJobs) {
  TFakePrinter p(SmallSheet());
  // A count below one is raised to one instead of being refused.
  p.SetCopies(0);
  EXPECT_EQ(p.GetCopies(), 1);
  p.SetCopies(3);
  EXPECT_EQ(p.GetCopies(), 3);
  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.GetMetrics(), TurnMetrics(SmallSheet()));
  EXPECT_EQ(p.GetPageWidth(), SmallSheet().PageHeight);
  p.SetTitle("Cards");
  p.BeginDoc();
  p.SetTitle("next");  // the running job keeps its name
  p.EndDoc();
  EXPECT_EQ(p.GetJobTitle(), "Cards");
  // Landscape pages are kept turned.
  EXPECT_EQ(p.GetPage(0).GetWidth(), SmallSheet().PageHeight);
  EXPECT_EQ(p.GetPage(0).GetHeight(), SmallSheet().PageWidth);
}

TEST(Printer, AStartThatFailsIsAClearErrorAndLeavesNoJob) {
  TFakePrinter p(SmallSheet(), "Office laser");
  p.FailBeginDoc = "The printer is offline";
  EXPECT_EQ(ErrorOf([&] { p.BeginDoc(); }),
            "Cannot start printing on \"Office laser\". The printer is offline");
  EXPECT_FALSE(p.GetPrinting());
  // The guard starts the job in its constructor, so a failed start comes out of the declaration
  // itself, with the same message.
  EXPECT_EQ(ErrorOf([&] { TPrintJobGuard job(p); }),
            "Cannot start printing on \"Office laser\". The printer is offline");
  EXPECT_FALSE(p.GetPrinting());
  p.FailBeginDoc.clear();
  p.BeginDoc();
  EXPECT_TRUE(p.GetPrinting());
  p.EndDoc();
}

// The fake records what it was asked and keeps the pages it was given, stretched where asked.
TEST(FakePrinter, RecordsCallsAndKeepsThePagesDrawn) {
  const TPrinterMetrics m = PaperMetrics(40, 30, 100, 100);  // 157 x 118 pixels
  TFakePrinter p(m);
  TBitmap32 b(2, 3);  // column 0 red, column 1 blue, transparent in the last row
  for (int y = 0; y < 3; ++y) {
    b.SetPixel(0, y, y < 2 ? gr32::clRed32 : gr32::SetAlpha(gr32::clRed32, 0));
    b.SetPixel(1, y, y < 2 ? gr32::clBlue32 : gr32::SetAlpha(gr32::clBlue32, 0));
  }
  p.BeginDoc();
  p.Draw(10, 20, b);
  p.StretchDraw(TRect{100, 50, 104, 56}, b);
  p.StretchDraw(TRect{150, 110, 160, 125}, b);  // partly off the page
  p.StretchDraw(TRect{5, 5, 5, 9}, b);          // empty: not handed to the device
  p.NewPage();
  p.Draw(-1, -1, b);
  p.EndDoc();

  // Begin, three draws, new page, one draw and end make seven; each draw is recorded with its
  // page, its whole target rectangle, not cut at the sheet's edge, and the size of the source.
  ASSERT_EQ(p.GetCalls().size(), 7u);
  EXPECT_EQ(p.GetCalls()[1], (TFakePrinterCall{fcDraw, 1, TRect{10, 20, 12, 23}, 2, 3}));
  EXPECT_EQ(p.GetCalls()[2], (TFakePrinterCall{fcDraw, 1, TRect{100, 50, 104, 56}, 2, 3}));
  EXPECT_EQ(p.GetCalls()[3], (TFakePrinterCall{fcDraw, 1, TRect{150, 110, 160, 125}, 2, 3}));
  EXPECT_EQ(p.GetCalls()[4].Kind, fcNewPage);
  EXPECT_EQ(p.GetCalls()[5], (TFakePrinterCall{fcDraw, 2, TRect{-1, -1, 1, 2}, 2, 3}));
  EXPECT_EQ(p.GetDrawCount(), 4);

  ASSERT_EQ(p.GetPageCount(), 2);
  const TBitmap32& p1 = p.GetPage(0);
  EXPECT_EQ(p1.GetWidth(), 157);
  EXPECT_EQ(p1.GetHeight(), 118);
  EXPECT_EQ(p1.GetPixel(10, 20), gr32::clRed32);
  EXPECT_EQ(p1.GetPixel(11, 21), gr32::clBlue32);
  EXPECT_EQ(p1.GetPixel(10, 22), gr32::clRed32);  // alpha is not printed
  EXPECT_EQ(p1.GetPixel(12, 20), gr32::clWhite32);
  // Stretched twice across and down: two pixels a column, two a row.
  EXPECT_EQ(p1.GetPixel(101, 51), gr32::clRed32);
  EXPECT_EQ(p1.GetPixel(102, 51), gr32::clBlue32);
  EXPECT_EQ(p1.GetPixel(103, 55), gr32::clBlue32);
  EXPECT_EQ(p1.GetPixel(104, 50), gr32::clWhite32);
  // The 10 x 15 target gives each source pixel a 5 x 5 block: columns 150 to 154 are red and 155
  // to 159 blue, of which the sheet shows those up to 156. Row 117 is 7 below the top, so it falls
  // in source row 1.
  EXPECT_EQ(p1.GetPixel(154, 117), gr32::clRed32);
  EXPECT_EQ(p1.GetPixel(156, 117), gr32::clBlue32);
  const TBitmap32& p2 = p.GetPage(1);
  // Drawn at -1, -1, the bitmap shows only its column 1 here: pixel (0, 0) is source (1, 1), and
  // (0, 1) is the transparent source (1, 2), printed blue all the same.
  EXPECT_EQ(p2.GetPixel(0, 0), gr32::clBlue32);
  EXPECT_EQ(p2.GetPixel(0, 1), gr32::clBlue32);
  EXPECT_EQ(p2.GetPixel(1, 0), gr32::clWhite32);
  // GetPage counts from 0, unlike the page numbers in the recorded calls, so 2 is past the end of
  // a two-page job.
  EXPECT_THROW(p.GetPage(2), std::out_of_range);
}

// A render that fails inside the job still ends it: the guard drops the job.
TEST(PrintJobGuard, EndsTheJobWhateverHappens) {
  TFakePrinter p(SmallSheet());
  TBitmap32 b(4, 4);
  auto render = [&](bool fail) {
    // Leaving the scope before End() aborts the job, so an exception from the drawing code needs
    // no handler here.
    TPrintJobGuard job(p);
    p.Draw(0, 0, b);
    if (fail) throw std::runtime_error("render failed");
    p.NewPage();
    job.End();
  };

  EXPECT_THROW(render(true), std::runtime_error);
  EXPECT_FALSE(p.GetPrinting());
  EXPECT_TRUE(p.GetAborted());
  EXPECT_FALSE(p.GetDelivered());
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcDraw, fcAbort}));

  p.ClearCalls();
  render(false);
  EXPECT_TRUE(p.GetDelivered());
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcDraw, fcNewPage, fcEndDoc}));

  // Aborted by the user in the middle: End() delivers nothing and raises nothing.
  p.ClearCalls();
  {
    TPrintJobGuard job(p);
    p.Abort();
    job.End();
  }
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcAbort}));
}

TEST(PrintJobGuard, ADeviceFailureDropsTheJobOnce) {
  TFakePrinter p(SmallSheet());
  // The second draw fails and is still recorded, the third is never reached, and the unwinding
  // must leave a single abort in the list.
  p.FailDrawNumber = 2;
  TBitmap32 b(4, 4);
  EXPECT_EQ(ErrorOf([&] {
              TPrintJobGuard job(p);
              p.Draw(0, 0, b);
              p.Draw(5, 0, b);
              p.Draw(10, 0, b);
              job.End();
            }),
            "Device failure");
  EXPECT_FALSE(p.GetPrinting());
  EXPECT_TRUE(p.GetAborted());
  EXPECT_EQ(Kinds(p), (std::vector{fcBeginDoc, fcDraw, fcDraw, fcAbort}));
}

TEST(Printer, ThePrinterInUse) {
  // SetPrinter hands back the printer it replaces; it is kept so that the last line can restore it
  // for other tests in this process.
  std::unique_ptr<TPrinter> before = SetPrinter(nullptr);
  EXPECT_FALSE(PrinterInstalled());
  // With none installed, Printer() still returns an object that can be asked whether it prints,
  // but metrics and a job start raise the error.
  EXPECT_FALSE(Printer().GetPrinting());
  EXPECT_EQ(ErrorOf([] { Printer().GetMetrics(); }), "There is no default printer currently selected");
  EXPECT_EQ(ErrorOf([] { Printer().BeginDoc(); }), "There is no default printer currently selected");
  EXPECT_FALSE(Printer().GetPrinting());

  auto fake = std::make_unique<TFakePrinter>(SmallSheet());
  // Ownership moves into SetPrinter on the next line, so this plain pointer is what remains for
  // comparing and asking.
  TFakePrinter* raw = fake.get();
  EXPECT_EQ(SetPrinter(std::move(fake)), nullptr);
  EXPECT_TRUE(PrinterInstalled());
  EXPECT_EQ(&Printer(), raw);
  Printer().BeginDoc();
  EXPECT_TRUE(raw->GetPrinting());
  Printer().EndDoc();
  // The returned owner is a temporary: the fake is destroyed at the end of this statement, after
  // the comparison, and raw must not be used beyond it.
  EXPECT_EQ(SetPrinter(std::move(before)).get(), raw);
}

}  // namespace
}  // namespace vistrel::print
