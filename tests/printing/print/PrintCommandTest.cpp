// test-label: printjob
#include "printing/print/PrintCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/gr32/GR32.h"
#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "printing/print/PrinterSetup.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

// The same number means different colours on the two sides of the test: 0x0000FF is red as a fill
// colour here, but blue in the pixels read back from the page.
constexpr vcl::TColor kRed = 0x0000FF, kBlue = 0xFF0000;  // 0x00BBGGRR

// What the job's printer saw, kept after the job has dropped it.
struct TJobLog {
  // Counted when a printer is destroyed, not when a job begins, so 0 after a run means that no job
  // printer was made and dropped.
  int32_t Jobs = 0;
  std::string Title;
  int32_t Copies = 0;
  int32_t Pages = 0;
  bool Delivered = false;
  std::vector<gr32::TColor32> Centres;  // the middle pixel of each page
};

// The job owns its printer and destroys it at the end, so all that the tests want to know is
// copied into the log by the destructor. The log must outlive the printer.
class TLoggingPrinter : public print::TFakePrinter {
 public:
  TLoggingPrinter(TJobLog& log, std::string failBegin)
      : TFakePrinter(print::PaperMetrics(100, 100, 30, 30), "Queue 0"), FLog(log) {
    FailBeginDoc = std::move(failBegin);
  }
  ~TLoggingPrinter() override {
    ++FLog.Jobs;
    FLog.Title = GetJobTitle();
    FLog.Copies = GetCopies();
    FLog.Pages = GetPageCount();
    FLog.Delivered = GetDelivered();
    // Pages are added to Centres, never replaced, so a test that prints more than once clears the
    // log first. The mask drops the alpha byte: an opaque red 0xFFFF0000 is kept as 0xFF0000.
    for (int32_t i = 0; i < GetPageCount(); ++i)
      FLog.Centres.push_back(GetPage(i).GetPixel(GetPage(i).GetWidth() / 2, GetPage(i).GetHeight() / 2) & 0xFFFFFF);
  }

 private:
  TJobLog& FLog;
};

struct PrintCommandTest : ::testing::Test {
  test::TempDir dir;
  TdtpDocument sheets;
  std::unique_ptr<TPrinterSetup> setup;
  TJobLog log;
  // Read by the factory each time it makes a printer, so a test can set it after SetUp and just
  // before print().
  std::string failBegin;
  // The host's log.
  std::vector<std::string> messages, errors, steps;
  TPrintRequest asked;
  std::function<bool(TPrintRequest&)> dialog = [](TPrintRequest&) { return true; };
  std::string caption = "Card.vsl - Vistrel";

  void SetUp() override {
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    sheets.New();
    sheets.SetPageCount(2);
    // Each page is covered edge to edge by one colour, red first and blue second, so a single
    // pixel from the middle tells which sheet page was printed.
    for (int32_t p = 0; p < 2; ++p) {
      TdtpPage& page = *sheets.GetPages(p);
      page.SetPageWidth(100);
      page.SetPageHeight(100);
      auto box = std::make_unique<TdtpRectangleShape>();
      box->SetFillColor(p == 0 ? kRed : kBlue);
      box->SetDocBounds(0, 0, 100, 100);
      page.ShapeAdd(std::move(box));
    }
    print::TPrinterQueue queue;
    queue.Name = "Queue 0";
    makeSetup({queue});
  }

  // With no queues, withFile decides what is left: true leaves the file printer alone in the list,
  // false leaves no printer at all.
  void makeSetup(std::vector<print::TPrinterQueue> queues, bool withFile = true) {
    setup = std::make_unique<TPrinterSetup>(std::move(queues), dir.file("printers.ini"), withFile);
    setup->LoadCurrentPrinter();
    setup->JobPrinterFactory = [this](const TPrinterSetup&) { return std::make_unique<TLoggingPrinter>(log, failBegin); };
  }

  // Runs the command with a host that only records. messages, errors and steps grow from one call
  // to the next, so a test that prints twice clears what it compares again.
  TPrintOutcome print() {
    TPrintCommandHost host;
    host.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
    host.ShowError = [this](const std::string& m) { errors.push_back(m); };
    host.ExecuteDialog = [this](TPrintRequest& r) {
      // Copied before the dialog changes the request, so asked shows what the command offered and
      // not what was answered.
      asked = r;
      return dialog(r);
    };
    host.ShowProgress = [this](bool on) { steps.push_back(on ? "progress shown" : "progress closed"); };
    host.EnablePreview = [this](bool on) { steps.push_back(on ? "enabled" : "disabled"); };
    host.MainCaption = [this] { return caption; };
    return RunPrintCommand(*setup, sheets, host);
  }

  bool settingsStored() const {
    // Opened anew from disk, so it sees only what the command really saved. A missing file or key
    // compares as an empty optional and gives false.
    const ini::TMemIniFile file(dir.file("printers.ini"));
    return file.FindString("Printer1", "Name") == std::optional<std::string>("Queue 0");
  }
};

TEST_F(PrintCommandTest, ARangeAndCopiesReachTheJobUnderTheMainWindowsCaption) {
  // The pixels come out as 0xRRGGBB: red is 0xFF0000, blue 0x0000FF.
  const gr32::TColor32 red = 0xFF0000, blue = 0x0000FF;
  struct TRange {
    bool range;
    int32_t from, to, copies;
    std::vector<gr32::TColor32> pages;
  } ranges[] = {
      {false, 2, 2, 1, {red, blue}},  // all pages, whatever the edits hold
      {true, 2, 2, 3, {blue}},        // only the back
      {true, 1, 1, 2, {red}},
      {true, 1, 5, 1, {red, blue}},   // clipped to the sheet pages
  };
  for (const TRange& r : ranges) {
    log = {};
    dialog = [&r](TPrintRequest& q) {
      q.PageRange = r.range;
      q.FromPage = r.from;
      q.ToPage = r.to;
      q.Copies = r.copies;
      return true;
    };
    EXPECT_EQ(print(), poPrinted);
    EXPECT_EQ(log.Centres, r.pages) << r.from << "-" << r.to;
    EXPECT_TRUE(log.Delivered);
    EXPECT_EQ(log.Copies, r.copies);
    EXPECT_EQ(log.Title, "Card.vsl - Vistrel");
  }
  // The dialog was offered the sheet pages and the printer by name.
  EXPECT_EQ(asked.MinPage, 1);
  EXPECT_EQ(asked.MaxPage, 2);
  // Still 2 although the last case answers 5: asked was taken before that case's dialog wrote its
  // own range.
  EXPECT_EQ(asked.ToPage, 2);
  EXPECT_EQ(asked.PrinterName, "Queue 0");
  EXPECT_FALSE(asked.ToFile);
}

TEST_F(PrintCommandTest, AnEmptyCaptionPrintsAsVistrel) {
  caption.clear();
  EXPECT_EQ(print(), poPrinted);
  EXPECT_EQ(log.Title, "Vistrel");
}

TEST_F(PrintCommandTest, TheSettingsAreSavedAndTheWindowsRestoredWhateverHappens) {
  dialog = [](TPrintRequest&) { return false; };
  EXPECT_EQ(print(), poCancelled);
  EXPECT_EQ(log.Jobs, 0);
  EXPECT_TRUE(settingsStored());
  // A cancelled dialog comes before the preview is disabled or the progress shown, yet the command
  // still enables the preview on its way out.
  EXPECT_EQ(steps, (std::vector<std::string>{"enabled"}));

  // The first run has already stored the settings; with the file gone, the second check passes
  // only if the failed job stores them again.
  std::filesystem::remove(dir.file("printers.ini"));
  steps.clear();
  dialog = [](TPrintRequest&) { return true; };
  failBegin = "client-error-not-possible: Printer is not accepting jobs";
  EXPECT_EQ(print(), poFailed);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Printer is not accepting jobs"), std::string::npos) << errors[0];
  EXPECT_FALSE(log.Delivered);
  EXPECT_TRUE(settingsStored());
  // The order matters: the progress window closes before the preview is enabled again, in a failed
  // job too.
  EXPECT_EQ(steps, (std::vector<std::string>{"disabled", "progress shown", "progress closed", "enabled"}));
}

TEST_F(PrintCommandTest, AnAbortAfterTheFirstSheetDeliversNothing) {
  // Aborts from inside the rendering, at the call that reports step 2 of 2, when the first sheet
  // is already done.
  sheets.OnProgress = [](TdtpDocument*, TdtpProgressType type, int32_t count, int32_t total, float) {
    // The document's own step before the second sheet.
    if (type == ptPrint && total == 2 && count == 2) print::Printer().Abort();
  };
  EXPECT_EQ(print(), poAborted);
  EXPECT_FALSE(log.Delivered);
  // The second sheet was started but nothing drawn on it.
  ASSERT_EQ(log.Centres.size(), 2u);
  // White, where a drawn second sheet would give blue, 0x0000FF. The page still counts, which is
  // why two centres are logged.
  EXPECT_EQ(log.Centres[1], 0xFFFFFFu);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(steps.back(), "enabled");
}

TEST_F(PrintCommandTest, WithoutAPrinterOnlyTheMessageShows) {
  makeSetup({}, false);
  EXPECT_EQ(print(), poNoPrinter);
  EXPECT_EQ(messages, (std::vector<std::string>{lang::LangConstant("print")}));
  // The command returns before it touches any window; unlike a cancelled dialog, it does not even
  // enable the preview.
  EXPECT_TRUE(steps.empty());
}

TEST_F(PrintCommandTest, TheFilePrinterAsksForItsFile) {
  makeSetup({});
  // makeSetup has just installed the logging printer; without this line the job would go there and
  // no file would be written.
  setup->JobPrinterFactory = nullptr;
  dialog = [this](TPrintRequest& q) {
    q.FileName = dir.file("out.pdf");
    return true;
  };
  EXPECT_EQ(print(), poPrinted);
  EXPECT_TRUE(asked.ToFile);
  EXPECT_TRUE(std::filesystem::exists(dir.file("out.pdf")));
}

// The percent comes on two scales. With a total of 2, 0.5 is half the job and gives position 1;
// with a total of 100, 40.0 gives position 40. 100.5 is refused and the position stays 0, and a
// total of 0 gives a gauge with maximum 1.
TEST(PrintGauge, FractionsOfTheJobAndStepsOfAPageMoveTheGaugeAndAbove100IsIgnored) {
  struct TCase {
    int32_t total;
    float percent;
    bool taken;
    int32_t position, maximum;
  } cases[] = {
      {2, 0.0f, true, 0, 2}, {2, 0.5f, true, 1, 2}, {2, 100.0f, true, 2, 2}, {100, 40.0f, true, 40, 100},
      {100, 100.5f, false, 0, 100}, {0, 0.5f, true, 1, 1},
  };
  for (const TCase& c : cases) {
    // A new gauge for each case, so a refused value is not hidden by the position of the case
    // before.
    TPrintGauge gauge;
    EXPECT_EQ(FeedPrintGauge(gauge, c.total, c.percent), c.taken) << c.percent;
    EXPECT_EQ(gauge.Position, c.position) << c.total << " " << c.percent;
    EXPECT_EQ(gauge.Maximum, c.maximum) << c.total << " " << c.percent;
  }
}

}  // namespace
}  // namespace vistrel::printing
