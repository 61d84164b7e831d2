// test-label: printing
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/print/dtpPrint.h"
#include "platform/print/Printers.h"
#include "tests/docengine/print/PrintTestHelpers.h"
#include "tests/support/FakePrinter.h"

namespace vistrel {
namespace {

// Prints documents on a fake printer that records its calls, then checks those calls, the
// resolution the boxes were rendered at and the state left behind. A FakePrinterScope has to be
// alive before Print is called, as it stands in for the printer the document finds. The red boxes
// also count their renders and can be told to fail, which shows how far a job came before it
// stopped.
constexpr gr32::TColor32 cRed = 0xFFFF0000;

using test::add;
using test::box;
using test::FakePrinterScope;
using test::TBoxShape;

// --- the document's print of a page list ---------------------------------------------------------

TEST(PrintSelection, QuarterTurnWhenThePageFitsLargerTurned) {
  // At 25 dpi the paper is only about 207 by 292 pixels.
  FakePrinterScope scope(print::PaperMetrics(210, 297, 25, 25));
  struct Case {
    float w, h;
    bool turned;
  };
  // A page of 90 by 50 fits upright at min(210 / 90, 297 / 50) = 2.33 and turned at min(297 / 90,
  // 210 / 50) = 3.3, so it is turned.
  const std::vector<Case> cases{{210, 297, false}, {297, 210, true}, {90, 50, true}};
  TdtpDocument doc;
  doc.SetPageCount(int32_t(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    TdtpPage* p = doc.GetPages(int32_t(i));
    p->SetDocWidth(cases[i].w);
    p->SetDocHeight(cases[i].h);
    box(*p, 0, 0, cases[i].w, cases[i].h / 10, cRed);  // a band along the page's top
  }
  std::vector<float> percents;
  doc.OnProgress = [&](TdtpDocument*, TdtpProgressType, int32_t, int32_t, float pc) { percents.push_back(pc); };
  doc.Print();
  EXPECT_TRUE(scope.fake->GetDelivered());
  EXPECT_EQ(scope.fake->GetPageCount(), 3);
  EXPECT_EQ(percents.back(), 100.0f);
  std::vector<print::TFakePrinterCall> draws;
  for (const auto& call : scope.fake->GetCalls())
    if (call.Kind == print::fcDraw) draws.push_back(call);
  ASSERT_EQ(draws.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].Page, int32_t(i) + 1);
    // The drawn rectangle is the band's, not the page's: 210 by 29.7 upright is wide, while the
    // band of 90 by 5 becomes tall once turned.
    const bool tall = draws[i].Dest.Bottom - draws[i].Dest.Top > draws[i].Dest.Right - draws[i].Dest.Left;
    EXPECT_EQ(tall, cases[i].turned);
  }
}

TEST(PrintSelection, DeviceQualityRendersAtTheFitScale) {
  TdtpDocument doc;
  // 150 dpi over 25.4 mm; high quality below is 600 dpi.
  EXPECT_FLOAT_EQ(doc.GetPrinterDpm(), 5.905512f);
  doc.SetPrintQuality(pqHigh);
  EXPECT_FLOAT_EQ(doc.GetPrinterDpm(), 23.622047f);
  doc.SetPrintQuality(pqDevice);
  // Device quality has no resolution of its own, and 0 leaves it to the printer.
  EXPECT_EQ(doc.GetPrinterDpm(), 0.0f);
  // A4 at 300 dpi: 2480 pixels across 210 mm.
  FakePrinterScope scope(print::PaperMetrics(210, 297, 300, 300));
  scope.fake->KeepPages = false;
  TdtpPage* p = doc.GetCurrentPage();
  p->SetDocWidth(210);
  p->SetDocHeight(297);
  TBoxShape* b = box(*p, 10, 10, 5, 5, cRed);
  doc.Print(0);
  // The page is as wide as the paper, so the scale is 1 and the box renders at about 11.81 pixels
  // per mm.
  EXPECT_NEAR(b->lastDpm, 2480.0 / 210, 0.01);
}

TEST(PrintSelection, PrinterThatCannotStartAndRenderFailure) {
  FakePrinterScope scope(print::PaperMetrics(210, 297, 25, 25));
  TdtpDocument doc;
  TBoxShape* b = box(*doc.GetCurrentPage(), 10, 10, 5, 5, cRed);
  std::vector<float> percents;
  doc.OnProgress = [&](TdtpDocument*, TdtpProgressType, int32_t, int32_t, float pc) { percents.push_back(pc); };
  scope.fake->FailBeginDoc = "Offline";
  try {
    doc.Print();
    FAIL() << "no error";
  } catch (const print::EPrinterError& e) {
    EXPECT_STREQ(e.what(), "Cannot start printing on \"Fake printer\". Offline");
  }
  // The job starts before any shape is rendered, so a printer that refuses costs no rendering.
  EXPECT_EQ(b->renders, 0);
  // Progress ends at 100 even on failure, so a display that follows it is not left half way.
  EXPECT_EQ(percents.back(), 100.0f);
  EXPECT_FALSE(print::Printer().GetPrinting());

  scope.fake->FailBeginDoc.clear();
  b->failing = true;
  EXPECT_THROW(doc.Print(), std::runtime_error);
  EXPECT_FALSE(print::Printer().GetPrinting());
  EXPECT_FALSE(scope.fake->GetDelivered());
  // A failure during rendering aborts the job as the printer's last call, and the error still
  // reaches the caller.
  EXPECT_EQ(scope.fake->GetCalls().back().Kind, print::fcAbort);
  EXPECT_FALSE(doc.GetIsPrinting());

  b->failing = false;
  {
    // A document that is already working refuses to print. The block ends the guard before the
    // next Print.
    TdtpDocument::TWorkingGuard busy(doc, vcl::crHourGlass);
    EXPECT_THROW(doc.Print(), EdtpError);
  }
  // The same document and printer print again, so the failures left no state behind.
  doc.Print();
  EXPECT_TRUE(scope.fake->GetDelivered());
}

}  // namespace
}  // namespace vistrel
