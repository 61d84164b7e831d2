/*
 * Writes a print job as a PDF file in one forward pass. TPdfPrinter's Do methods pass the work to
 * a TJob, which lives from DoBeginDoc until DoEndDoc or DoAbort. A bitmap drawn for the first time
 * goes through TPdfStream into the file at once, while the page's drawing operators gather in
 * FContent and follow when the page ends. Since nothing written is revisited, FOffsets notes where
 * each object starts, and Finish builds the cross-reference table from it. Only the commit that
 * closes Finish gives the file its name.
 */
#include "platform/print/PdfPrinter.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::print {
namespace {

// A PDF page may be at most 14400 units (200 inches) a side.
constexpr double kMaxPageInches = 200;
constexpr size_t kOutputBuffer = 256 * 1024;
constexpr size_t kDeflateBuffer = 64 * 1024;

// Objects with fixed numbers; the rest are numbered as they are written.
constexpr int32_t kCatalog = 1;
constexpr int32_t kPages = 2;
constexpr int32_t kInfo = 3;
// FOffsets starts with this many entries, so the first NewObject returns 4 and entry 0 stays the
// free head.
constexpr int32_t kFirstFree = 4;

// A PDF number: fixed notation (the format knows no exponents), no locale, trailing zeros dropped.
std::string Num(double v, int precision = 6) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // Only digits behind a point may be trimmed, else 100 would shrink to 1. 2.500000 becomes 2.5,
  // and 595.000000 loses its zeros and then the point.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value such as -0.0000001 rounds to -0.000000 and is trimmed to this.
  if (s == "-0") s = "0";
  return s;
}

std::string Int(int64_t v) { return std::to_string(v); }

// A text string as UTF-16BE with its byte-order mark, in hex so that no character needs escaping.
std::string HexText(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "<FEFF";
  // Each UTF-16 unit gives four digits, high nibble first, so the title "A" becomes <FEFF0041>. A
  // character outside the basic plane arrives as two units and gives eight.
  for (char16_t c : rtl::Utf8ToUtf16(utf8)) {
    for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(c >> shift) & 0xF];
  }
  s += '>';
  return s;
}

// The file's bytes go through one buffer; the position is what the cross-reference table needs.
class TPdfStream final : public rtl::TStream {
 public:
  TPdfStream(rtl::TStream& target, std::string fileName) : FTarget(target), FFileName(std::move(fileName)) {
    FBuffer.reserve(kOutputBuffer);
  }

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
      // A full buffer is flushed before the next turn, so a count larger than the buffer leaves in
      // pieces of 256 KB.
      const size_t room = kOutputBuffer - FBuffer.size();
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(room)));
      FBuffer.insert(FBuffer.end(), p, p + n);
      p += n;
      left -= static_cast<int64_t>(n);
      if (FBuffer.size() == kOutputBuffer) Flush();
    }
    // Counts the bytes accepted, also those still in the buffer, so an offset can be taken without
    // flushing.
    FPosition += count;
    return count;
  }
  // Answers only the question for the current position. Any other move is refused, because earlier
  // bytes may already have left the buffer.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    if (offset != 0 || origin != rtl::TSeekOrigin::soCurrent) throw rtl::EStreamError("Stream seek error");
    return FPosition;
  }
  int64_t GetSize() override { return FPosition; }
  void SetSize(int64_t) override { throw rtl::EStreamError("Stream seek error"); }

  void Put(std::string_view s) { Write(s.data(), static_cast<int64_t>(s.size())); }
  int64_t Position() const { return FPosition; }

  void Flush() {
    if (FBuffer.empty()) return;
    // A short write need not set errno. Clearing it first keeps an older error out of the message,
    // and EIO stands in when none was set.
    errno = 0;
    const int64_t n = FTarget.Write(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    if (n != static_cast<int64_t>(FBuffer.size())) {
      const int err = errno ? errno : EIO;
      throw EPrinterError("Cannot write file \"" + FFileName + "\". " + std::strerror(err));
    }
    FBuffer.clear();
  }

 private:
  rtl::TStream& FTarget;
  std::string FFileName;
  std::vector<uint8_t> FBuffer;
  int64_t FPosition = 0;
};

// Two independent 64-bit hashes of the colour (alpha is not printed), so that an image drawn again
// is found without keeping its pixels.
struct TImageKey {
  int32_t Width = 0;
  int32_t Height = 0;
  uint64_t Hash1 = 0;
  uint64_t Hash2 = 0;
  friend bool operator<(const TImageKey& a, const TImageKey& b) {
    return std::tie(a.Width, a.Height, a.Hash1, a.Hash2) < std::tie(b.Width, b.Height, b.Hash1, b.Hash2);
  }
};

// Bitmaps that differ only in alpha get the same key and share one stored image. The pixels are
// read as a single run of width times height, which needs rows without gaps between them. Hash2
// also mixes in the pixel's index and rotates by 27 bits, so it depends on position in another way
// than Hash1.
TImageKey KeyOf(const gr32::TBitmap32& bitmap) {
  TImageKey k{bitmap.GetWidth(), bitmap.GetHeight(), 0xCBF29CE484222325ULL, 0x9E3779B97F4A7C15ULL};
  const gr32::TColor32* p = bitmap.GetBits();
  const size_t n = static_cast<size_t>(bitmap.GetWidth()) * static_cast<size_t>(bitmap.GetHeight());
  for (size_t i = 0; i < n; ++i) {
    const uint64_t c = p[i] & 0x00FFFFFFu;
    k.Hash1 = (k.Hash1 ^ c) * 0x100000001B3ULL;
    k.Hash2 = (k.Hash2 + c * 0xBF58476D1CE4E5B9ULL + i);
    k.Hash2 = (k.Hash2 << 27 | k.Hash2 >> 37) * 0x94D049BB133111EBULL;
  }
  return k;
}

// One zlib stream, used for one image. It cannot be copied, since both copies would end the same
// zlib state.
class TDeflater {
 public:
  TDeflater() {
    if (deflateInit(&FZ, Z_DEFAULT_COMPRESSION) != Z_OK) throw rtl::EOutOfResources("Out of memory");
  }
  ~TDeflater() { deflateEnd(&FZ); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Compresses count bytes into out; finish ends the stream.
  void Put(const uint8_t* data, size_t count, bool finish, TPdfStream& out, std::vector<uint8_t>& buffer) {
    FZ.next_in = const_cast<Bytef*>(data);
    // zlib counts input in an unsigned int; WriteImage refuses rows that would not fit.
    FZ.avail_in = static_cast<uInt>(count);
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      FZ.next_out = buffer.data();
      FZ.avail_out = static_cast<uInt>(buffer.size());
      const int r = deflate(&FZ, flush);
      if (r == Z_STREAM_ERROR) throw rtl::EWriteError("Stream write error");
      out.Write(buffer.data(), static_cast<int64_t>(buffer.size() - FZ.avail_out));
      // Without finish, a filled output buffer may mean that more is waiting, so the loop ends
      // only when the input is used up and room was left. If nothing was waiting, the extra turn
      // gets Z_BUF_ERROR, which is no failure here, and writes no bytes. With finish only
      // Z_STREAM_END counts.
      if (finish ? r == Z_STREAM_END : (FZ.avail_in == 0 && FZ.avail_out != 0)) break;
    }
  }

 private:
  z_stream FZ{};
};

// File errors during a job reach the caller as printer errors with the file's own message.
template <class F>
void AsPrinterError(F&& step) {
  try {
    step();
  } catch (const rtl::EStreamError& e) {
    throw EPrinterError(e.what());
  }
}

}  // namespace

class TPdfPrinter::TJob {
 public:
  TJob(const std::string& fileName, const TPrinterMetrics& metrics, const TPdfPrinterSettings& settings,
       int32_t copies, const std::string& title)
      : FWriter(fileName),
        FOut(FWriter.Stream(), fileName),
        FMetrics(metrics),
        FSettings(settings),
        FCopies(copies),
        FTitle(title),
        FOffsets(kFirstFree, 0) {
    // The second line is a PDF comment whose four bytes above 127 mark the file as binary.
    FOut.Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    BeginPage();
  }

  // The scale matrix opens the content. At 300 dpi it is 72 / 300 = 0.24, so an A4 sheet of 2480
  // by 3508 pixels measures 595.2 by 841.92 points.
  void BeginPage() {
    FContent.clear();
    // Resources are listed per page, but FImages lives on, so a later page can refer to an image
    // stored earlier.
    FPageImages.clear();
    // Everything on the page is drawn in device pixels from the sheet's bottom-left corner.
    FContent = Num(72.0 / FMetrics.DpiX, 10) + " 0 0 " + Num(72.0 / FMetrics.DpiY, 10) + " 0 0 cm\n";
  }

  void EndPage() {
    const int32_t content = NewObject();
    BeginObject(content);
    FOut.Put("<< /Length " + Int(static_cast<int64_t>(FContent.size())) + " >>\nstream\n");
    FOut.Put(FContent);
    FOut.Put("\nendstream\nendobj\n");

    const int32_t page = NewObject();
    BeginObject(page);
    FOut.Put("<< /Type /Page /Parent " + Int(kPages) + " 0 R /MediaBox [0 0 " +
             Num(FMetrics.PhysicalWidth * 72.0 / FMetrics.DpiX) + " " +
             Num(FMetrics.PhysicalHeight * 72.0 / FMetrics.DpiY) + "] /Resources << /XObject <<");
    // The names must match those Draw puts into the content: /Im and the object number.
    for (int32_t image : FPageImages) FOut.Put(" /Im" + Int(image) + " " + Int(image) + " 0 R");
    FOut.Put(" >> >> /Contents " + Int(content) + " 0 R >>\nendobj\n");
    FPageObjects.push_back(page);
  }

  // Ends the last page and then writes the objects with fixed numbers. The page tree needs every
  // page's number and the table every object's offset, so no object may follow the table.
  void Finish() {
    EndPage();
    BeginObject(kInfo);
    FOut.Put("<< /Producer (Vistrel)");
    if (!FTitle.empty()) FOut.Put(" /Title " + HexText(FTitle));
    FOut.Put(" >>\nendobj\n");

    BeginObject(kPages);
    FOut.Put("<< /Type /Pages /Kids [");
    for (size_t i = 0; i < FPageObjects.size(); ++i) {
      if (i) FOut.Put(" ");
      FOut.Put(Int(FPageObjects[i]) + " 0 R");
    }
    FOut.Put("] /Count " + Int(static_cast<int64_t>(FPageObjects.size())) + " >>\nendobj\n");

    BeginObject(kCatalog);
    FOut.Put("<< /Type /Catalog /Pages " + Int(kPages) + " 0 R");
    // The pages are stored once; the count is only a preset for the viewer's print dialog.
    if (FCopies > 1) FOut.Put(" /ViewerPreferences << /NumCopies " + Int(FCopies) + " >>");
    FOut.Put(" >>\nendobj\n");

    const int64_t xref = FOut.Position();
    // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter and
    // CR LF.
    FOut.Put("xref\n0 " + Int(static_cast<int64_t>(FOffsets.size())) + "\n0000000000 65535 f\r\n");
    char entry[32];
    for (size_t i = 1; i < FOffsets.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(FOffsets[i]));
      FOut.Put(entry);
    }
    FOut.Put("trailer\n<< /Size " + Int(static_cast<int64_t>(FOffsets.size())) + " /Root " + Int(kCatalog) +
             " 0 R /Info " + Int(kInfo) + " 0 R >>\nstartxref\n" + Int(xref) + "\n%%EOF\n");
    // The tail of the file is still in the buffer and has to reach the writer before the commit.
    FOut.Flush();
    FWriter.Commit();
  }

  void Draw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
    const TImageKey key = KeyOf(bitmap);
    auto found = FImages.find(key);
    // An image enters FImages only after it was written in full, so a failed write is never
    // referred to.
    const int32_t image = found != FImages.end() ? found->second : WriteImage(bitmap);
    if (found == FImages.end()) FImages.emplace(key, image);
    if (std::find(FPageImages.begin(), FPageImages.end(), image) == FPageImages.end())
      FPageImages.push_back(image);
    // The image's unit square, first row at the top, onto dest measured from the sheet's bottom.
    // Renderers that paint every pixel an image touches (poppler's, many printer interpreters)
    // would give an image lying exactly on pixel borders one more row and column, so a 2-pixel
    // cut mark would print 3 pixels thick; a border of 1/512 pixel keeps it off the next pixel
    // and is far too thin to show anywhere else.
    constexpr double kInset = 1.0 / 512;
    // Converted before subtracting, so that far apart edges cannot overflow 32 bits.
    const double w = double(dest.Right) - dest.Left, h = double(dest.Bottom) - dest.Top;
    const double x = double(dest.Left) + FMetrics.PhysicalOffsetX;
    // PDF counts upwards from the bottom. On a sheet 3508 pixels high without a border, a dest
    // from 0 to 100 gets its lower edge at 3408.
    const double y = double(FMetrics.PhysicalHeight) - FMetrics.PhysicalOffsetY - dest.Bottom;
    // q and Q confine the matrix to this image; without them the next one would be placed relative
    // to it. A width of 2 is written as 1.996094.
    FContent += "q " + Num(w - 2 * kInset) + " 0 0 " + Num(h - 2 * kInset) + " " + Num(x + kInset) + " " +
                Num(y + kInset) + " cm /Im" + Int(image) + " Do Q\n";
  }

 private:
  // Only reserves a number, so that an object can be referred to before it is written. BeginObject
  // must follow for each number before Finish writes the table.
  int32_t NewObject() {
    FOffsets.push_back(0);
    return static_cast<int32_t>(FOffsets.size() - 1);
  }
  void BeginObject(int32_t number) {
    FOffsets[static_cast<size_t>(number)] = FOut.Position();
    FOut.Put(Int(number) + " 0 obj\n");
  }

  int32_t WriteImage(const gr32::TBitmap32& bitmap) {
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (rowBytes > UINT_MAX) throw EPrinterError("Picture too large to print");
    const bool jpeg = FSettings.ImageCompression == icJpeg;
    const int32_t image = NewObject();
    // The compressed size is known only after the data, so the length gets an object of its own
    // behind the image.
    const int32_t length = NewObject();
    BeginObject(image);
    FOut.Put("<< /Type /XObject /Subtype /Image /Width " + Int(width) + " /Height " + Int(height) +
             " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter " + (jpeg ? "/DCTDecode" : "/FlateDecode") +
             " /Length " + Int(length) + " 0 R >>\nstream\n");
    const int64_t start = FOut.Position();
    FRow.resize(rowBytes);
    if (jpeg) {
      imaging::TIOParams params;
      params.JpegQuality = FSettings.JpegQuality;
      // Every colour sample kept: fine coloured lines and small type stay clean.
      params.JpegSampling = imaging::TJpegSampling::js1x1;
      // The rows handed over here are blue first, while the deflated rows below are the image data
      // itself and need the red first order of DeviceRGB. FRow is reused, so a returned row holds
      // only until the next is asked for.
      imaging::SaveJpegRows(FOut, width, height, params, [&](int32_t y) {
        const gr32::TColor32* src = bitmap.GetScanLine(y);
        uint8_t* d = FRow.data();
        for (int32_t x = 0; x < width; ++x, d += 3) {
          d[0] = gr32::BlueComponent(src[x]);
          d[1] = gr32::GreenComponent(src[x]);
          d[2] = gr32::RedComponent(src[x]);
        }
        return static_cast<const uint8_t*>(FRow.data());
      });
    } else {
      FDeflateBuffer.resize(kDeflateBuffer);
      TDeflater z;
      for (int32_t y = 0; y < height; ++y) {
        const gr32::TColor32* src = bitmap.GetScanLine(y);
        uint8_t* d = FRow.data();
        for (int32_t x = 0; x < width; ++x, d += 3) {
          d[0] = gr32::RedComponent(src[x]);
          d[1] = gr32::GreenComponent(src[x]);
          d[2] = gr32::BlueComponent(src[x]);
        }
        // The last row closes the zlib stream. StretchDraw drops empty bitmaps beforehand, so
        // there is one.
        z.Put(FRow.data(), rowBytes, y == height - 1, FOut, FDeflateBuffer);
      }
    }
    // Taken before the line break ahead of endstream, which is not part of the data.
    const int64_t size = FOut.Position() - start;
    FOut.Put("\nendstream\nendobj\n");
    BeginObject(length);
    FOut.Put(Int(size) + "\nendobj\n");
    return image;
  }

  // Must be declared before FOut, which keeps a reference to its stream.
  rtl::TSafeFileWriter FWriter;
  TPdfStream FOut;
  TPrinterMetrics FMetrics;
  TPdfPrinterSettings FSettings;
  int32_t FCopies;
  std::string FTitle;
  std::vector<int64_t> FOffsets;  // by object number; 0 is the free head
  std::vector<int32_t> FPageObjects;
  // Held in memory until EndPage, because image objects are written while the page is drawn and
  // cannot stand inside an open content stream.
  std::string FContent;
  std::vector<int32_t> FPageImages;
  std::map<TImageKey, int32_t> FImages;
  std::vector<uint8_t> FRow;
  std::vector<uint8_t> FDeflateBuffer;
};

TPdfPrinter::TPdfPrinter(std::string fileName, const TPdfPrinterSettings& settings)
    : FFileName(std::move(fileName)), FSettings(settings) {
  // Refuses NaN and sizes that are not positive, so the test below only has to check the upper
  // limit of 200 * 25.4 = 5080 mm.
  FPortrait = PaperMetrics(settings.PaperWidthMm, settings.PaperHeightMm, settings.DpiX, settings.DpiY);
  if (settings.PaperWidthMm > kMaxPageInches * 25.4 || settings.PaperHeightMm > kMaxPageInches * 25.4)
    throw EPrinterError("Invalid paper size");
}

// Abort has to run here: in the base destructor the virtual DoAbort would no longer reach this
// class.
TPdfPrinter::~TPdfPrinter() { Abort(); }

void TPdfPrinter::SetFileName(const std::string& v) {
  if (GetPrinting()) throw EPrinterError("Printing in progress");
  FFileName = v;
}

TPrinterMetrics TPdfPrinter::GetMetrics() const {
  return GetOrientation() == poLandscape ? TurnMetrics(FPortrait) : FPortrait;
}

void TPdfPrinter::DoBeginDoc() {
  // BeginDoc turns this into an EPrinterError that names the printer.
  if (FFileName.empty()) throw EVistrelError("No file name given");
  FJob = std::make_unique<TJob>(FFileName, GetMetrics(), FSettings, GetCopies(), GetTitle());
}

void TPdfPrinter::DoNewPage() {
  AsPrinterError([&] {
    FJob->EndPage();
    FJob->BeginPage();
  });
}

void TPdfPrinter::DoEndDoc() {
  // If Finish throws, FJob stays set until EndDoc's handler calls DoAbort.
  AsPrinterError([&] { FJob->Finish(); });
  FJob.reset();
}

// Destroying the job without a commit discards its file. After a failed start FJob is null and
// this does nothing.
void TPdfPrinter::DoAbort() noexcept { FJob.reset(); }

void TPdfPrinter::DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  AsPrinterError([&] { FJob->Draw(dest, bitmap); });
}

}  // namespace vistrel::print
