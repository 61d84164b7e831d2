// test-label: printjob
#include "printing/print/PrinterSetup.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QSizeF>
#include <fstream>

#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "printing/paper/PaperTables.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

// Stands in for an installed queue without asking CUPS. Letter is the default but second in the
// list, and the 1200 dpi default lies above the 600 dpi that queue defaults are held to, so a test
// can tell the default paper from the first one and a capped resolution from the queue's own.
print::TPrinterQueue Queue(const std::string& name, bool duplex = true) {
  print::TPrinterQueue q;
  q.Name = name;
  // Name, width and height in mm, then four margins in mm. Letter's 3 mm margins give the
  // printable area checked further down.
  q.Papers = {{"A4", 210, 297, 4, 5, 6, 7}, {"Letter", 215.9, 279.4, 3, 3, 3, 3}, {"A3", 297, 420, 5, 5, 5, 5}};
  q.DefaultPaper = "Letter";
  q.Resolutions = {300, 1200};
  q.DefaultResolution = 1200;
  q.Duplex = duplex;
  q.Colour = true;
  return q;
}

// The number in a name is the queue's index, so "Queue 2" sits at index 2. With n = 0 the list is
// empty.
std::vector<print::TPrinterQueue> Queues(int32_t n) {
  std::vector<print::TPrinterQueue> qs;
  for (int32_t i = 0; i < n; ++i) qs.push_back(Queue("Queue " + std::to_string(i)));
  return qs;
}

// The setups of one test share a single printers.ini in the test's own folder, which is how a
// second TPrinterSetup sees what the first one saved.
struct PrinterSetupTest : ::testing::Test {
  test::TempDir dir;
  std::string ini() const { return dir.file("printers.ini"); }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before a setup reads it; binary mode keeps its bytes as given, the NULs of the
  // damaged-file test included.
  void write(const std::string& text) { std::ofstream(ini(), std::ios::binary) << text; }
  void SetUp() override { lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang"); }
};

// The file printer comes after the queues, so its index equals their number: 3 with three queues,
// 0 with none. An index past it, a negative one, or text that is no 32-bit integer falls back to
// 0.
TEST_F(PrinterSetupTest, TheStoredIndexOutsideTheListSelectsTheFirstPrinterOrTheFilePrinter) {
  struct TCase {
    const char* stored;
    int32_t queues;
    int32_t index;
    bool file;
  } cases[] = {
      {"5", 3, 0, false},  {"-1", 3, 0, false}, {"2", 3, 2, false},  {"3", 3, 3, true},  // 3: the file printer
      {"0", 0, 0, true},   {"7", 0, 0, true},   {"1.5", 3, 0, false}, {"x", 3, 0, false},
      {"99999999999", 3, 0, false},
  };
  for (const TCase& c : cases) {
    // No Name key here, so the index alone decides.
    write(std::string("[CurrentPrinter]\nCurrent=") + c.stored + "\n");
    TPrinterSetup setup(Queues(c.queues), ini());
    setup.LoadCurrentPrinter();
    EXPECT_EQ(setup.PrinterIndex(), c.index) << c.stored << " of " << c.queues;
    EXPECT_EQ(setup.IsFilePrinter(setup.PrinterIndex()), c.file) << c.stored << " of " << c.queues;
  }
}

// The stored name wins over the index: Current=0 with "Queue 2" selects 2. Only when no queue has
// that name does the index count, so "Gone" leaves 1.
TEST_F(PrinterSetupTest, ThePrintersNameFindsItWhenTheListHasChanged) {
  write("[CurrentPrinter]\nCurrent=0\nName=Queue 2\n");
  TPrinterSetup setup(Queues(3), ini());
  setup.LoadCurrentPrinter();
  EXPECT_EQ(setup.PrinterIndex(), 2);
  write("[CurrentPrinter]\nCurrent=1\nName=Gone\n");
  TPrinterSetup gone(Queues(3), ini());
  gone.LoadCurrentPrinter();
  EXPECT_EQ(gone.PrinterIndex(), 1);
}

TEST_F(PrinterSetupTest, NoPrinterAtAllIsNotInstalledAndHasNoMetrics) {
  // The false leaves out the file printer, which would otherwise still be there with an empty
  // queue list.
  TPrinterSetup setup({}, ini(), false);
  setup.LoadCurrentPrinter();
  EXPECT_FALSE(setup.PrinterInstalled());
  EXPECT_THROW(setup.Metrics(), print::EPrinterError);
  TPaperFormat f;
  f.Paper = "Single";
  setup.SetPrinterOptions(f);  // does nothing
  EXPECT_TRUE(setup.PaperNote().empty());
}

TEST_F(PrinterSetupTest, SettingsAreRememberedPerPrinterByNameWhateverItsCharacters) {
  // The first name is full of characters that have a meaning in INI files; it must come back
  // unchanged, or its record would not be found again.
  std::vector<print::TPrinterQueue> queues = {Queue("Biuro [2] = ;#\"x\""), Queue("Drugi")};
  TPrinterSetup setup(queues, ini());
  setup.LoadCurrentPrinter();
  // Neither SRA3 nor 600 dpi is in the queue's own lists, yet the record must come back equal.
  TPrinterRecord r{"SRA3", 320, 450, true, print::dmLongEdge, print::cmMonochrome, 600, {}};
  setup.SetSettings(r);
  setup.SavePrinterSettings();
  ASSERT_TRUE(setup.ChoosePrinter(1));
  // The second printer has no record yet, so it shows its defaults and nothing of the first one's
  // settings.
  EXPECT_EQ(setup.Settings(), setup.DefaultSettings());
  setup.SetSettings({"A5", 148, 210, false, print::dmSimplex, print::cmColour, 300, {}});
  setup.SavePrinterSettings();

  TPrinterSetup again(queues, ini());
  again.LoadCurrentPrinter();
  EXPECT_EQ(again.PrinterIndex(), 1);
  again.LoadPrinterSettings();
  EXPECT_EQ(again.Settings().Paper, "A5");
  // Choosing a printer also reads its record; no further LoadPrinterSettings is needed.
  ASSERT_TRUE(again.ChoosePrinter(0));
  EXPECT_EQ(again.Settings(), r);
  EXPECT_TRUE(again.LoadNote().empty());
}

TEST_F(PrinterSetupTest, QueueDefaultsComeFromItsDefaultPaperAtNoMoreThan600Dpi) {
  TPrinterSetup setup(Queues(1), ini());
  setup.LoadCurrentPrinter();
  setup.LoadPrinterSettings();
  const TPrinterRecord& r = setup.Settings();
  EXPECT_EQ(r.Paper, "Letter");
  EXPECT_DOUBLE_EQ(r.WidthMm, 215.9);
  EXPECT_EQ(r.Resolution, 600);
  // The metrics carry the queue's printable area of that paper.
  const print::TPrinterMetrics m = setup.Metrics();
  EXPECT_EQ(m.DpiX, 600);
  // 3 / 25.4 * 600 = 70.87, rounded to 71.
  EXPECT_EQ(m.PhysicalOffsetX, 71);  // 3 mm at 600 dpi
  EXPECT_EQ(m.PhysicalWidth, 5100);  // 8.5 in
  // Both side margins come off: 5100 - 142 = 4958.
  EXPECT_EQ(m.PageWidth, 5100 - 2 * 71);
}

// One bad field discards the whole record, not just that field: the good A3 paper must not survive
// a wrong resolution.
TEST_F(PrinterSetupTest, ADamagedOrForeignRecordReadsAsTheQueueDefaultsWithANote) {
  const std::string good = "[Printer1]\nName=Queue 0\nPaper=A3\nWidth=297\nHeight=420\nOrientation=Portrait\n"
                           "Duplex=Simplex\nColour=Default\nResolution=300\n";
  struct TCase {
    std::string from, to;
  } cases[] = {
      {"Resolution=300", "Resolution=4800"},  {"Width=297", "Width=0"},          {"Height=420", "Height=1e308"},
      {"Width=297", "Width=abc"},             {"Orientation=Portrait", "Orientation=Sideways"},
      {"Paper=A3", ("Paper=" + std::string(100, 'x')).c_str()},                 {"Duplex=Simplex", "Duplex="},
  };
  for (const TCase& c : cases) {
    std::string text = good;
    // The text to replace must occur in the good record; otherwise find gives npos and replace
    // throws.
    text.replace(text.find(c.from), c.from.size(), c.to);
    write(text);
    TPrinterSetup setup(Queues(1), ini());
    setup.LoadCurrentPrinter();
    setup.LoadPrinterSettings();
    EXPECT_EQ(setup.Settings(), setup.DefaultSettings()) << c.to;
    EXPECT_NE(setup.LoadNote(), "") << c.to;
  }
  // A binary file, and one too large to be a settings file, read as empty.
  std::string binary(64, '\0');
  binary += good;
  // Both texts end in the valid record, so getting the defaults shows that the file was dismissed
  // as a whole. The second is just over 5 MiB.
  for (const std::string& text : {binary, std::string(5 << 20, 'A') + "\n" + good}) {
    write(text);
    TPrinterSetup setup(Queues(1), ini());
    setup.LoadCurrentPrinter();
    setup.LoadPrinterSettings();
    EXPECT_EQ(setup.Settings(), setup.DefaultSettings());
    EXPECT_NE(setup.LoadNote(), "");
  }
  // The unchanged record loads without a note, so the results above come from the damage alone.
  write(good);
  TPrinterSetup setup(Queues(1), ini());
  setup.LoadCurrentPrinter();
  setup.LoadPrinterSettings();
  EXPECT_EQ(setup.Settings().Paper, "A3");
  EXPECT_EQ(setup.LoadNote(), "");
}

// A sheet given by its size is stored with the shorter side as width plus a landscape flag: 480 x
// 330 becomes 330 x 480, landscape. Sizes are rounded to tenths of a millimetre, so 200.04 x
// 300.06 becomes 200 x 300.1, and a width of 0.01 becomes zero, which keeps the printer's paper
// and leaves a note.
TEST_F(PrinterSetupTest, TheSheetsPaperBecomesThePrintersByTheTable) {
  struct TCase {
    const char* paper;
    double width4, height3;
    const char* name;  // the record's paper afterwards
    double width, height;
    bool landscape;
    bool note;
  } cases[] = {
      {"SRA3", 0, 0, "SRA3", 320, 450, false, false},
      {"SRA3+", 0, 0, "SRA3+", 330, 480, false, false},
      {"Custom", 480, 330, "Custom", 330, 480, true, false},
      {"Single", 90, 50, "Single", 50, 90, true, false},
      {"unknown", 200.04, 300.06, "unknown", 200, 300.1, false, false},
      {"Custom", 300, 300, "Custom", 300, 300, true, false},  // not narrower: landscape
      // Kept: the printer's paper (Letter, turned as the printer has it).
      {"B5", 0, 0, "Letter", 215.9, 279.4, true, false},
      {"Single", 0, 50, "Letter", 215.9, 279.4, true, true},
      {"Custom", 0, 0, "Letter", 215.9, 279.4, true, true},
      {"unknown", 0.01, 90, "Letter", 215.9, 279.4, true, true},
  };
  for (const TCase& c : cases) {
    TPrinterSetup setup(Queues(1), ini());
    setup.LoadCurrentPrinter();
    TPrinterRecord r = setup.Settings();
    // Starting from landscape shows both outcomes: SRA3 resets it to portrait, while a kept paper
    // stays turned.
    r.Landscape = true;
    setup.SetSettings(r);
    setup.Copies = 3;
    TPaperFormat f;
    f.Paper = c.paper;
    f.Width4 = c.width4;
    f.Height3 = c.height3;
    setup.SetPrinterOptions(f);
    EXPECT_EQ(setup.Settings().Paper, c.name) << c.paper << c.width4;
    EXPECT_NEAR(setup.Settings().WidthMm, c.width, 1e-9) << c.paper << c.width4;
    EXPECT_NEAR(setup.Settings().HeightMm, c.height, 1e-9) << c.paper << c.width4;
    EXPECT_EQ(setup.Settings().Landscape, c.landscape) << c.paper << c.width4;
    EXPECT_EQ(!setup.PaperNote().empty(), c.note) << c.paper << c.width4;
    EXPECT_EQ(setup.Copies, 3);
  }
  TPaperFormat custom;
  custom.Paper = "Custom";
  custom.Width4 = 480;
  custom.Height3 = 330;
  const TPaperRequest r = PaperRequestOf(custom);
  // Tenths of a millimetre, shorter side first: 330 mm is 3300.
  EXPECT_EQ(r.WidthTenths, 3300);
  EXPECT_EQ(r.LengthTenths, 4800);
  EXPECT_TRUE(r.Landscape);
}

// Unlike SRA3, these sheets leave the printer's landscape setting as it was.
TEST_F(PrinterSetupTest, NamedSheetsHaveQPageSizesOwnSizesAndKeepThePrintersOrientation) {
  const std::pair<const char*, QPageSize::PageSizeId> named[] = {
      {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}};
  for (const auto& [name, id] : named) {
    TPrinterSetup setup(Queues(1), ini());
    setup.LoadCurrentPrinter();
    TPrinterRecord r = setup.Settings();
    r.Landscape = true;
    setup.SetSettings(r);
    TPaperFormat f;
    f.Paper = name;
    f.Width4 = 10;  // not read for a named sheet
    f.Height3 = 10;
    setup.SetPrinterOptions(f);
    const QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
    EXPECT_NEAR(setup.Settings().WidthMm, mm.width(), 0.05) << name;
    EXPECT_NEAR(setup.Settings().HeightMm, mm.height(), 0.05) << name;
    EXPECT_TRUE(setup.Settings().Landscape) << name;
  }
}

}  // namespace
}  // namespace vistrel::printing
