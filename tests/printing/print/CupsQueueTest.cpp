// test-label: printjob
// Jobs on a real CUPS queue: the project's own cupsd (scripts/cups_test_server) with the queue
// "VistrelPDF" on the cups-pdf backend. pdfinfo and pdftoppm judge the PDF files it writes, and
// CUPS's own job list tells what it was given.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/gr32/GR32.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtPrinterQueues.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperTables.h"
#include "printing/print/PrinterSetup.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/printing/print/CupsTestQueue.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kQueue = "VistrelPDF";

std::string run(const std::string& command) {
  std::string out;
  if (!test::RunCommand(command, out)) out += "(exit)";
  return out;
}

uint8_t greyOf(gr32::TColor32 c) {
  return uint8_t(std::lround(0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF)));
}

// A fake printer whose pages outlive the job that drops it.
class TKeepingPrinter : public print::TFakePrinter {
 public:
  TKeepingPrinter(const print::TPrinterMetrics& m, std::vector<std::unique_ptr<gr32::TBitmap32>>& kept)
      : TFakePrinter(m), FKept(kept) {}
  ~TKeepingPrinter() override {
    for (int32_t i = 0; i < GetPageCount(); ++i) {
      FKept.push_back(std::make_unique<gr32::TBitmap32>());
      FKept.back()->Assign(GetPage(i));
    }
  }

 private:
  std::vector<std::unique_ptr<gr32::TBitmap32>>& FKept;
};

struct CupsQueueTest : ::testing::Test {
  test::TempDir dir;
  TdtpDocument sheets;
  std::vector<print::TPrinterQueue> queues;
  int32_t queueIndex = -1;
  std::string title;

  void SetUp() override {
    FSpool.emplace(dir.file("spool"));
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    queues = qt::InstalledPrinterQueues();
    for (size_t i = 0; i < queues.size(); ++i)
      if (queues[i].Name == kQueue) queueIndex = int32_t(i);
    if (queueIndex < 0) {
      const std::string why = std::string("no queue \"") + kQueue + "\" at CUPS_SERVER=" + std::getenv("CUPS_SERVER") +
                              "; start it with scripts/cups_test_server";
      if (std::getenv("VISTREL_REQUIRE_CUPS")) FAIL() << why;
      GTEST_SKIP() << why;
    }
    static int jobs = 0;
    title = "VistrelTest" + std::to_string(::getpid()) + "x" + std::to_string(++jobs);
  }

  // Two sheets of the paper: a black block at the top left of the front, a grey one lower right on
  // the back.
  void twoSheets(double w, double h) {
    sheets.New();
    sheets.SetPageCount(2);
    for (int32_t p = 0; p < 2; ++p) {
      TdtpPage& page = *sheets.GetPages(p);
      page.SetPageWidth(float(w));
      page.SetPageHeight(float(h));
      auto box = std::make_unique<TdtpRectangleShape>();
      box->SetFillColor(p == 0 ? 0x000000 : 0x808080);
      box->SetUseOutline(false);
      if (p == 0) box->SetDocBounds(20, 30, 60, 40);
      else box->SetDocBounds(float(w) - 90, float(h) - 70, 50, 30);
      page.ShapeAdd(std::move(box));
    }
  }

  std::unique_ptr<TPrinterSetup> setupFor(const std::string& paper) {
    auto setup = std::make_unique<TPrinterSetup>(queues, dir.file("printers.ini"));
    setup->LoadCurrentPrinter();
    EXPECT_TRUE(setup->ChoosePrinter(queueIndex) || setup->PrinterIndex() == queueIndex);
    TPrinterRecord r = setup->Settings();
    r.Resolution = 300;
    r.Landscape = false;
    setup->SetSettings(r);
    TPaperFormat f;
    f.Paper = paper;
    setup->SetPrinterOptions(f);
    setup->JobTitle = title;
    return setup;
  }

  void TearDown() override { FSpool.reset(); }
  std::optional<test::TCupsTestSpool> FSpool;

  int32_t jobOfTitle(ipp_jstate_t* state = nullptr) { return test::CupsJobOfTitle(title, state); }
  std::vector<std::string> outputFiles() { return test::CupsJobFiles(title); }

  // Our spool files in the temporary folder.
  static int32_t spoolFiles() {
    int32_t n = 0;
    for (const auto& e : fs::directory_iterator(rtl::GetTempFolder()))
      n += e.path().filename().string().rfind("vistrel-job-", 0) == 0;
    return n;
  }

  // Waits for the job to complete and its file to land.
  std::string waitForFile() { return test::WaitForCupsJobFile(title); }
};

TEST_F(CupsQueueTest, TheQueueIsListedWithItsPapersAndColour) {
  const print::TPrinterQueue& q = queues[size_t(queueIndex)];
  EXPECT_TRUE(q.Colour);
  EXPECT_EQ(q.DefaultPaper.empty(), false);
  bool a4 = false;
  for (const print::TQueuePaper& p : q.Papers)
    if (std::fabs(p.WidthMm - 210) < 0.5 && std::fabs(p.HeightMm - 297) < 0.5) a4 = true;
  EXPECT_TRUE(a4);
}

TEST_F(CupsQueueTest, ATwoSheetJobLandsAsAPdfOfTheSheetsPaperUnderItsTitle) {
  struct TCase {
    const char* paper;
    double w, h;     // mm
    double ptW, ptH;  // what pdfinfo reports
  } cases[] = {{"A4", 210, 297, 595.3, 841.9}, {"SRA3", 320, 450, 907.1, 1275.6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.paper);
    title += c.paper;
    twoSheets(c.w, c.h);
    std::unique_ptr<TPrinterSetup> setup = setupFor(c.paper);
    setup->PrintSheets(sheets, 0, 2);
    ASSERT_FALSE(setup->LastJobAborted());
    const std::string file = waitForFile();
    ASSERT_FALSE(file.empty()) << run("CUPS_SERVER=" + std::string(std::getenv("CUPS_SERVER")) + " lpstat -W all -o");
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    EXPECT_NE(jobOfTitle(&state), 0);
    EXPECT_EQ(state, IPP_JSTATE_COMPLETED);

    const std::string info = run("pdfinfo '" + file + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) << info;
    // cups-pdf's driver holds its sizes in whole points (SRA3: 907 x 1275).
    EXPECT_NEAR(std::stod(m[1]), c.ptW, 1.0) << info;
    EXPECT_NEAR(std::stod(m[2]), c.ptH, 1.0) << info;

    // Our own render of the same sheets at 300 dpi beside poppler's raster of CUPS's file.
    std::vector<std::unique_ptr<gr32::TBitmap32>> kept;
    PrintSheetsOn(std::make_unique<TKeepingPrinter>(print::PaperMetrics(c.w, c.h, 300, 300), kept), sheets, 0, 2);
    ASSERT_EQ(kept.size(), 2u);
    run("pdftoppm -r 300 -gray '" + file + "' '" + dir.file("cups") + "'");
    for (int32_t page = 0; page < 2; ++page) {
      const test::TGrey g = test::ReadPgm(dir.file("cups-" + std::to_string(page + 1) + ".pgm"), 300);
      const gr32::TBitmap32& b = *kept[size_t(page)];
      ASSERT_GT(g.Width, 0) << page;
      // Within the driver's rounding to whole points (4 pixels at 300 dpi).
      EXPECT_LE(std::abs(g.Width - b.GetWidth()), 4);
      EXPECT_LE(std::abs(g.Height - b.GetHeight()), 4);
      const int32_t w = std::min(g.Width, b.GetWidth()), h = std::min(g.Height, b.GetHeight());
      int64_t differ = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) differ += std::abs(int(g.at(x, y)) - int(greyOf(b.GetPixel(x, y)))) > 40;
      // Only the blocks' edges may fall a pixel apart.
      EXPECT_LT(double(differ) / (double(w) * h), 0.002) << "page " << page + 1 << ": " << differ << " pixels differ";
    }
  }
}

TEST_F(CupsQueueTest, AnAbortDuringTheSecondSheetLeavesCupsNothing) {
  twoSheets(210, 297);
  std::unique_ptr<TPrinterSetup> setup = setupFor("A4");
  bool secondSheet = false;
  sheets.OnProgress = [&](TdtpDocument*, TdtpProgressType type, int32_t count, int32_t total, float percent) {
    if (type == ptPrint && total == 2 && count == 2) secondSheet = true;
    // A step inside the second sheet's render, as a press of Abort while it is drawn.
    if (secondSheet && type == ptPrint && total == 100 && percent >= 40) print::Printer().Abort();
  };
  const int32_t before = spoolFiles();
  setup->PrintSheets(sheets, 0, 2);
  EXPECT_TRUE(secondSheet);
  EXPECT_TRUE(setup->LastJobAborted());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(jobOfTitle(), 0) << run("CUPS_SERVER=" + std::string(std::getenv("CUPS_SERVER")) + " lpstat -W all -o");
  EXPECT_TRUE(outputFiles().empty());
  EXPECT_LE(spoolFiles(), before);
}

TEST_F(CupsQueueTest, AQueueThatRejectsJobsGivesCupsMessageAndLeavesNoSpoolFile) {
  // The script's second queue refuses every job (cupsreject).
  print::TPrinterQueue rejecting = queues[size_t(queueIndex)];
  rejecting.Name = "VistrelRejects";
  queues = {rejecting};
  queueIndex = 0;
  twoSheets(210, 297);
  std::unique_ptr<TPrinterSetup> setup = setupFor("A4");
  const int32_t before = spoolFiles();
  try {
    setup->PrintSheets(sheets, 0, 2);
    ADD_FAILURE() << "a rejecting queue reported success";
  } catch (const print::EPrinterError& e) {
    EXPECT_NE(std::string(e.what()).find("not accepting"), std::string::npos) << e.what();
  }
  EXPECT_EQ(jobOfTitle(), 0);
  EXPECT_LE(spoolFiles(), before);
}

}  // namespace
}  // namespace vistrel::printing
