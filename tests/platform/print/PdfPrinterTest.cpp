// test-label: printing
#include "platform/print/PdfPrinter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/TestSupport.h"

// poppler-utils judge the files: pdfinfo reads the structure, pdftoppm renders the pages.
namespace vistrel::print {
namespace {

using gr32::Color32;
using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TRect;
namespace fs = std::filesystem;

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TRun RunTool(const std::string& command) {
  test::TempDir dir;
  const std::string out = dir.file("out"), err = dir.file("err");
  TRun r;
  r.Status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  const auto o = test::ReadFileBytes(out), e = test::ReadFileBytes(err);
  r.Out.assign(o.begin(), o.end());
  r.Err.assign(e.begin(), e.end());
  return r;
}

// The value after "<key>:" on pdfinfo's output, trimmed.
std::string InfoField(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) {
      const size_t start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "(missing " + key + ")";
}

struct TPageSize {
  double Width = 0, Height = 0;
};

// "Page    N size: W x H pts ..." lines of pdfinfo -f 1 -l N.
std::vector<TPageSize> PageSizes(const std::string& info) {
  std::vector<TPageSize> sizes;
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    int page = 0;
    TPageSize s;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &s.Width, &s.Height) == 3)
      sizes.push_back(s);
  }
  return sizes;
}

std::string Bytes(const std::string& fileName) {
  const auto b = test::ReadFileBytes(fileName);
  return std::string(b.begin(), b.end());
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Every cross-reference entry must point at its own "N 0 obj" (poppler would quietly rebuild a
// broken table, so it is checked here byte for byte).
void ExpectExactCrossReference(const std::string& pdf) {
  const size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t xref = std::stoull(pdf.substr(sx + 10));
  ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
  const size_t count = std::stoull(pdf.substr(xref + 7));
  size_t entry = pdf.find('\n', xref + 7) + 1;
  ASSERT_EQ(pdf.compare(entry, 20, "0000000000 65535 f\r\n"), 0);
  for (size_t i = 1; i < count; ++i) {
    entry += 20;
    const std::string e = pdf.substr(entry, 20);
    ASSERT_EQ(e.substr(10), " 00000 n\r\n") << "entry " << i;
    const size_t at = std::stoull(e.substr(0, 10));
    const std::string head = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << i << " is not at " << at;
  }
  EXPECT_NE(pdf.find("/Size " + std::to_string(count) + " "), std::string::npos);
}

// A page as pdftoppm renders it (binary PPM), as opaque 0xAARRGGBB.
struct TRendered {
  int32_t Width = 0, Height = 0;
  std::vector<TColor32> Pixels;
  TColor32 At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

TRendered Render(const std::string& pdf, int page, int dpi) {
  test::TempDir dir;
  const std::string prefix = dir.file("page");
  const TRun r = RunTool("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                         std::to_string(page) + " -singlefile " + Quote(pdf) + " " + Quote(prefix));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const auto b = test::ReadFileBytes(prefix + ".ppm");
  TRendered out;
  int maxval = 0, consumed = 0;
  if (b.size() < 16 ||
      std::sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", &out.Width, &out.Height, &maxval,
                  &consumed) != 3 ||
      maxval != 255) {
    ADD_FAILURE() << "pdftoppm gave no picture";
    return {};
  }
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t n = static_cast<size_t>(out.Width) * out.Height;
  if (b.size() < start + n * 3) {
    ADD_FAILURE() << "short picture";
    return {};
  }
  out.Pixels.resize(n);
  for (size_t i = 0; i < n; ++i)
    out.Pixels[i] = Color32(b[start + i * 3], b[start + i * 3 + 1], b[start + i * 3 + 2]);
  return out;
}

// Pixels whose (2r+1) x (2r+1) neighbourhood in the expected page is one colour; there a renderer
// has no edge to smooth and a JPEG block no edge to ring at.
std::vector<bool> UniformInterior(const TBitmap32& e, int r) {
  const int w = e.GetWidth(), h = e.GetHeight();
  auto run = [&](bool horizontal) {
    // Shortest distance to a different colour either way along the axis, capped at r.
    std::vector<int> lo(size_t(w) * h), hi(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        const bool start = horizontal ? x == 0 || e.GetPixel(x - 1, y) != e.GetPixel(x, y)
                                      : y == 0 || e.GetPixel(x, y - 1) != e.GetPixel(x, y);
        lo[i] = start ? 0 : std::min(r, lo[horizontal ? i - 1 : i - w] + 1);
      }
    for (int y = h - 1; y >= 0; --y)
      for (int x = w - 1; x >= 0; --x) {
        const size_t i = size_t(y) * w + x;
        const bool end = horizontal ? x == w - 1 || e.GetPixel(x + 1, y) != e.GetPixel(x, y)
                                    : y == h - 1 || e.GetPixel(x, y + 1) != e.GetPixel(x, y);
        hi[i] = end ? 0 : std::min(r, hi[horizontal ? i + 1 : i + w] + 1);
      }
    std::vector<bool> ok(size_t(w) * h);
    for (size_t i = 0; i < ok.size(); ++i) ok[i] = lo[i] >= r && hi[i] >= r;
    return ok;
  };
  const std::vector<bool> rows = run(true), cols = run(false);
  // Every row of the square uniform and the centre column uniform: the square is one colour.
  std::vector<bool> out(size_t(w) * h, false);
  for (int x = 0; x < w; ++x) {
    int good = 0;  // consecutive rows above (and including) y whose segment is uniform
    std::vector<int> up(h);
    for (int y = 0; y < h; ++y) up[y] = good = rows[size_t(y) * w + x] ? good + 1 : 0;
    for (int y = r; y + r < h; ++y) {
      const size_t i = size_t(y) * w + x;
      out[i] = cols[i] && up[y + r] >= 2 * r + 1;
    }
  }
  return out;
}

int MaxChannelDifference(TColor32 a, TColor32 b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
  return d;
}

// Compares the rendered page with the fake printer's page of the same drawing.
void ExpectSamePage(const TBitmap32& expected, const TRendered& actual, int radius, int tolerance) {
  ASSERT_EQ(actual.Width, expected.GetWidth());
  ASSERT_EQ(actual.Height, expected.GetHeight());
  const std::vector<bool> interior = UniformInterior(expected, radius);
  size_t compared = 0, wrong = 0;
  std::string first;
  for (int y = 0; y < actual.Height; ++y)
    for (int x = 0; x < actual.Width; ++x) {
      if (!interior[size_t(y) * actual.Width + x]) continue;
      ++compared;
      if (MaxChannelDifference(expected.GetPixel(x, y), actual.At(x, y)) > tolerance) {
        if (wrong++ == 0) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d, %d): expected %08X, rendered %08X", x, y,
                        expected.GetPixel(x, y), actual.At(x, y));
          first = buf;
        }
      }
    }
  EXPECT_EQ(wrong, 0u) << "first at " << first;
  // The comparison must not have skipped most of the page.
  EXPECT_GT(compared, size_t(actual.Width) * actual.Height * 6 / 10);
}

// A card of four coloured quadrants, one of them transparent (alpha is not printed).
void MakeCard(TBitmap32& b) {
  b.SetSize(120, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      TColor32 c = y < 40 ? (x < 60 ? Color32(200, 30, 30) : Color32(30, 160, 60))
                          : (x < 60 ? Color32(40, 60, 200) : Color32(230, 200, 40, 0));
      b.SetPixel(x, y, c);
    }
}

// One band of a picture handed over band by band: 20-pixel stripes whose colours depend on the
// stripe and on the band, so that a band put at another place or turned shows.
void MakeBand(TBitmap32& b, int band) {
  b.SetSize(240, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 240; ++x)
      b.SetPixel(
          x, y,
          Color32(uint8_t(40 + band * 70), uint8_t(x / 20 * 20), uint8_t(250 - band * 60 - (y / 20) * 30)));
}

// Three pages: a card at its size and stretched, a picture in three bands; the card again, partly
// off the sheet and four times in a row; an empty page.
void DrawScene(TPrinter& p) {
  TBitmap32 card, band;
  MakeCard(card);
  p.BeginDoc();
  p.Draw(30, 40, card);
  p.StretchDraw(TRect{200, 40, 440, 200}, card);
  for (int i = 0; i < 3; ++i) {
    MakeBand(band, i);
    p.Draw(500, 300 + 40 * i, band);
  }
  p.NewPage();
  p.Draw(-20, -10, card);
  p.Draw(p.GetPageWidth() - 100, p.GetPageHeight() - 60, card);
  for (int i = 0; i < 4; ++i) p.Draw(100 + 150 * i, 200, card);
  p.NewPage();
  p.EndDoc();
}

struct TCompressionCase {
  TPdfImageCompression Compression;
  const char* Filter;
  int Radius;
  int Tolerance;
};

class PdfPages : public ::testing::TestWithParam<TCompressionCase> {};

TEST_P(PdfPages, RenderBackWithThePixelsWhereTheyWerePlaced) {
  test::TempDir dir;
  const std::string file = dir.file("scene.pdf");
  TPdfPrinterSettings s;
  s.PaperWidthMm = 80;  // any paper: 945 x 591 pixels at 300 dpi
  s.PaperHeightMm = 50;
  s.ImageCompression = GetParam().Compression;
  TPdfPrinter pdf(file, s);
  const TPrinterMetrics m = pdf.GetMetrics();
  ASSERT_EQ(m.PageWidth, 945);
  ASSERT_EQ(m.PageHeight, 591);
  TFakePrinter expected(m);
  DrawScene(pdf);
  DrawScene(expected);

  const std::string bytes = Bytes(file);
  ExpectExactCrossReference(bytes);
  // The card drawn eight times is stored once, beside the three bands.
  EXPECT_EQ(Count(bytes, "/Subtype /Image"), 4u);
  EXPECT_EQ(Count(bytes, GetParam().Filter), 4u);

  const TRun info = RunTool("pdfinfo " + Quote(file));
  EXPECT_EQ(info.Status, 0);
  EXPECT_EQ(info.Err, "");
  EXPECT_EQ(InfoField(info.Out, "Pages"), "3");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ExpectSamePage(expected.GetPage(page - 1), Render(file, page, 300), GetParam().Radius,
                   GetParam().Tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Compressions, PdfPages,
                         ::testing::Values(TCompressionCase{icDeflate, "/FlateDecode", 1, 0},
                                           TCompressionCase{icJpeg, "/DCTDecode", 8, 6}),
                         [](const auto& info) {
                           return info.param.Compression == icDeflate ? "Deflate" : "Jpeg";
                         });

// Exact colours at 1:1 also right at the edges: nothing of a lossless image is smoothed or shifted.
TEST(PdfPrinter, LosslessImagesAtTheirOwnSizeArePixelExact) {
  test::TempDir dir;
  const std::string file = dir.file("exact.pdf");
  TPdfPrinterSettings s;
  s.PaperWidthMm = 30;
  s.PaperHeightMm = 20;
  s.DpiX = s.DpiY = 200;
  TPdfPrinter pdf(file, s);
  TFakePrinter expected(pdf.GetMetrics());
  TBitmap32 noise(57, 33);
  const auto random = test::RandomBytes(57 * 33 * 3, 7);
  for (int i = 0; i < 57 * 33; ++i)
    noise.GetBits()[i] = Color32(random[size_t(i) * 3], random[size_t(i) * 3 + 1], random[size_t(i) * 3 + 2]);
  for (TPrinter* p : {static_cast<TPrinter*>(&pdf), static_cast<TPrinter*>(&expected)}) {
    p->BeginDoc();
    p->Draw(3, 5, noise);
    p->Draw(150, 100, noise);
    p->EndDoc();
  }
  ExpectSamePage(expected.GetPage(0), Render(file, 1, 200), 0, 0);
}

// pdfinfo finds the pages and their size in points: pixels * 72 / dpi of the A4 sheet in pixels.
TEST(PdfPrinter, A4PagesAt300And600DotsPerInch) {
  struct Case {
    int32_t Dpi;
    TPrinterOrientation Orientation;
    double Width, Height;
  } cases[] = {{300, poPortrait, 2480 * 0.24, 3508 * 0.24},
               {600, poPortrait, 4961 * 0.12, 7016 * 0.12},
               {300, poLandscape, 3508 * 0.24, 2480 * 0.24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Dpi) + (c.Orientation == poPortrait ? " portrait" : " landscape"));
    test::TempDir dir;
    const std::string file = dir.file("a4.pdf");
    TPdfPrinterSettings s;
    s.DpiX = s.DpiY = c.Dpi;
    TPdfPrinter pdf(file, s);
    pdf.SetOrientation(c.Orientation);
    TBitmap32 card;
    MakeCard(card);
    pdf.BeginDoc();
    pdf.Draw(0, 0, card);
    pdf.NewPage();
    pdf.NewPage();
    pdf.Draw(pdf.GetPageWidth() - 120, pdf.GetPageHeight() - 80, card);
    pdf.EndDoc();

    ExpectExactCrossReference(Bytes(file));
    const TRun info = RunTool("pdfinfo -f 1 -l 3 " + Quote(file));
    EXPECT_EQ(info.Status, 0);
    EXPECT_EQ(info.Err, "");
    EXPECT_EQ(InfoField(info.Out, "Pages"), "3");
    const std::vector<TPageSize> sizes = PageSizes(info.Out);
    ASSERT_EQ(sizes.size(), 3u);
    for (const TPageSize& size : sizes) {
      EXPECT_NEAR(size.Width, c.Width, 1e-6);
      EXPECT_NEAR(size.Height, c.Height, 1e-6);
    }
    EXPECT_NE(info.Out.find("(A4"), std::string::npos) << info.Out;
  }
}

// A whole A4 page at 600 dpi handed over in bands of 512 rows lands band by band where it belongs.
TEST(PdfPrinter, AWholePageInBands) {
  test::TempDir dir;
  const std::string file = dir.file("bands.pdf");
  TPdfPrinterSettings s;
  s.DpiX = s.DpiY = 600;
  TPdfPrinter pdf(file, s);
  const int32_t w = pdf.GetPageWidth(), h = pdf.GetPageHeight(), rows = 512;
  auto colourOf = [](int band) {
    return Color32(uint8_t(band * 17), uint8_t(255 - band * 13), uint8_t(band * 97));
  };
  TBitmap32 band;
  pdf.BeginDoc();
  for (int top = 0, i = 0; top < h; top += rows, ++i) {
    band.SetSize(w, std::min(rows, h - top));
    band.Clear(colourOf(i));
    pdf.Draw(0, top, band);
  }
  pdf.EndDoc();

  const TRendered page = Render(file, 1, 60);  // a tenth: 496.1 x 701.6, rounded up
  ASSERT_EQ(page.Width, 497);
  ASSERT_EQ(page.Height, 702);
  for (int top = 0, i = 0; top < h; top += rows, ++i) {
    const int y = (top + std::min(rows, h - top) / 2) / 10;
    // Shrunk by poppler's box filter, whose sums round a level off.
    EXPECT_LE(MaxChannelDifference(page.At(10, y), colourOf(i)), 1) << "band " << i;
    EXPECT_LE(MaxChannelDifference(page.At(485, y), colourOf(i)), 1) << "band " << i;
  }
}

TEST(PdfPrinter, TitleAndCopies) {
  test::TempDir dir;
  const std::string file = dir.file("t.pdf");
  TPdfPrinter pdf(file);
  pdf.SetTitle("Wizytówki (10) \\ – 日本");
  pdf.SetCopies(2);
  pdf.BeginDoc();
  pdf.EndDoc();
  const TRun info = RunTool("pdfinfo " + Quote(file));
  EXPECT_EQ(info.Err, "");
  EXPECT_EQ(InfoField(info.Out, "Title"), "Wizytówki (10) \\ – 日本");
  EXPECT_EQ(InfoField(info.Out, "Producer"), "Vistrel");
  EXPECT_EQ(InfoField(info.Out, "Pages"), "1");
  EXPECT_NE(Bytes(file).find("/NumCopies 2"), std::string::npos);
}

// The images go into the file while they are handed over; the target appears only at the end.
TEST(PdfPrinter, ImagesAreWrittenAsTheyComeThroughATemporaryFile) {
  test::TempDir dir;
  const std::string file = dir.file("big.pdf");
  TPdfPrinter pdf(file);
  TBitmap32 noise(1000, 1000);  // 3 MB of colour that deflate cannot shrink
  const auto random = test::RandomBytes(1000 * 1000 * 4, 3);
  std::memcpy(noise.GetBits(), random.data(), random.size());
  pdf.BeginDoc();
  pdf.Draw(0, 0, noise);
  uintmax_t written = 0;
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    ++entries;
    written = e.file_size();
  }
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_GT(written, 2'500'000u);
  pdf.EndDoc();
  EXPECT_GT(fs::file_size(file), 3'000'000u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

std::string PrinterErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPrinterError& e) {
    return e.what();
  }
  return "(no EPrinterError)";
}

size_t Entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PdfPrinter, AFileThatCannotBeMadeIsAClearErrorAndLeavesNothing) {
  test::TempDir dir;
  TBitmap32 card;
  MakeCard(card);

  // No such folder: the printer does not start.
  const std::string missing = dir.file("no/such/folder/x.pdf");
  TPdfPrinter p1(missing);
  EXPECT_EQ(
      PrinterErrorOf([&] { p1.BeginDoc(); }),
      "Cannot start printing on \"PDF\". Cannot create file \"" + missing + "\". No such file or directory");
  EXPECT_FALSE(p1.GetPrinting());

  TPdfPrinter p2("");
  EXPECT_EQ(PrinterErrorOf([&] { p2.BeginDoc(); }), "Cannot start printing on \"PDF\". No file name given");

  // The target is a folder: the job runs, its end fails, and no temporary file stays behind.
  const std::string folder = dir.file("taken.pdf");
  fs::create_directory(folder);
  TPdfPrinter p3(folder);
  p3.BeginDoc();
  p3.Draw(0, 0, card);
  const std::string error = PrinterErrorOf([&] { p3.EndDoc(); });
  EXPECT_EQ(error.rfind("Cannot create file \"" + folder + "\". ", 0), 0u) << error;
  EXPECT_FALSE(p3.GetPrinting());
  EXPECT_TRUE(p3.GetAborted());
  EXPECT_EQ(Entries(dir.path()), 1u);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(PdfPrinter, AFailedOrAbortedJobLeavesTheOldFileAsItWas) {
  test::TempDir dir;
  const std::string file = dir.file("cards.pdf");
  test::WriteFileBytes(file, {'o', 'l', 'd'});
  TPdfPrinter pdf(file);
  TBitmap32 card;
  MakeCard(card);

  EXPECT_THROW(
      {
        TPrintJobGuard job(pdf);
        pdf.Draw(0, 0, card);
        throw std::runtime_error("render failed");
      },
      std::runtime_error);
  EXPECT_FALSE(pdf.GetPrinting());
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(dir.path()), 1u);

  pdf.BeginDoc();
  pdf.Draw(0, 0, card);
  pdf.Abort();
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(dir.path()), 1u);

  {
    TPdfPrinter dropped(file);
    dropped.BeginDoc();
  }  // destroyed in the middle of a job
  EXPECT_EQ(Entries(dir.path()), 1u);

  TPrintJobGuard job(pdf);
  pdf.Draw(0, 0, card);
  job.End();
  EXPECT_EQ(Bytes(file).rfind("%PDF-", 0), 0u);
}

TEST(PdfPrinter, RefusesPaperAPdfPageCannotHold) {
  for (double side : {0.0, -10.0, 5081.0}) {
    TPdfPrinterSettings s;
    s.PaperWidthMm = side;
    EXPECT_EQ(PrinterErrorOf([&] { TPdfPrinter p("x.pdf", s); }), "Invalid paper size") << side;
  }
  TPdfPrinterSettings s;
  s.DpiY = 0;
  EXPECT_EQ(PrinterErrorOf([&] { TPdfPrinter p("x.pdf", s); }), "Invalid paper size");
}

}  // namespace
}  // namespace vistrel::print
