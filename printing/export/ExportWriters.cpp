/*
 * Encodes a picture as a file in one of six formats, pulling its rows from a callback from the top
 * one down, so that the code here holds one row at a time. WriteExportPicture checks the size and
 * the format, opens a writer on a temporary file, hands its stream to the function for the format
 * and commits at the end; an exception on the way skips the commit. TIFF takes another path, as
 * libtiff opens the file by name. PNG, JPEG and TIFF leave the encoding to the imaging code, while
 * BMP, PDF and PostScript are laid out here byte by byte.
 */
#include "printing/export/ExportWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/imaging/ImageCodec.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/LibTiff.h"
#include "platform/imaging/PngCodec.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::printing {

namespace {

using imaging::EImageError;
using imaging::LibTiff;

constexpr int32_t kMaxSide = 65500;
constexpr uint32_t kTiffStripBytes = 64 * 1024;

// --- PNG -----------------------------------------------------------------------------------------

void writePng(rtl::TStream& stream, const TExportPicture& p, const TRgbRowSource& rows) {
  imaging::TIOParams params;
  // Up alone at level 5: on a card at 600 dpi (flat colour, gradients, text, a picture) the file
  // is about 8 % larger than Paeth at level 6 gave, written about a fifth faster; Up is also the
  // cheapest filter to run.
  params.PngCompression = 5;
  params.PngFilter = imaging::TPngFilter::pfUp;
  params.DpiX = params.DpiY = p.Dpi;
  imaging::SavePngRows(stream, p.Width, p.Height, params, rows);
}

// --- JPEG ----------------------------------------------------------------------------------------

void writeJpeg(rtl::TStream& stream, const TExportPicture& p, const TRgbRowSource& rows) {
  imaging::TIOParams params;
  // Held to 1..100: a caller's 0 is written with quality 1, a 150 with 100.
  params.JpegQuality = std::clamp(p.JpegQuality, 1, 100);
  // Every colour sample kept: halved colour would blur the edges of small coloured text.
  params.JpegSampling = imaging::TJpegSampling::js1x1;
  params.DpiX = params.DpiY = p.Dpi;
  // SaveJpegRows is handed B G R rows while the source gives R G B. The swap goes into this one
  // buffer, reused for each row, because the source's bytes are const.
  std::vector<uint8_t> bgr(static_cast<size_t>(p.Width) * 3);
  imaging::SaveJpegRows(stream, p.Width, p.Height, params, [&](int32_t y) -> const uint8_t* {
    const uint8_t* rgb = rows(y);
    for (size_t i = 0; i < bgr.size(); i += 3) {
      bgr[i] = rgb[i + 2];
      bgr[i + 1] = rgb[i + 1];
      bgr[i + 2] = rgb[i];
    }
    return bgr.data();
  });
}

// --- TIFF ----------------------------------------------------------------------------------------

struct TTiffGuard {
  TIFF* File = nullptr;
  // Closes the file when an exception leaves writeTiff. The normal path sets File to null first
  // and closes by itself, so the file is not closed twice.
  ~TTiffGuard() {
    if (File) LibTiff().TIFFClose(File);
  }
};

// Swallows libtiff's messages, which would otherwise go to whatever handler is installed;
// writeTiff learns of failures from the return values.
void tiffSilent(const char*, const char*, va_list) {}

void writeTiff(const std::string& path, const TExportPicture& p, const TRgbRowSource& rows) {
  // The handlers are global to libtiff, so the old ones are kept and put back on every way out.
  // restore is declared before g and therefore destroyed after it: a close while an exception
  // unwinds still runs with the silent handlers.
  const TIFFErrorHandler oldError = LibTiff().TIFFSetErrorHandler(tiffSilent);
  const TIFFErrorHandler oldWarning = LibTiff().TIFFSetWarningHandler(tiffSilent);
  struct TRestore {
    TIFFErrorHandler E, W;
    ~TRestore() {
      LibTiff().TIFFSetErrorHandler(E);
      LibTiff().TIFFSetWarningHandler(W);
    }
  } restore{oldError, oldWarning};
  TTiffGuard g;
  g.File = LibTiff().TIFFOpen(path.c_str(), "w");
  if (!g.File) throw EImageError("Cannot write the TIFF picture");
  TIFF* f = g.File;
  SetTiffPictureFields(f, static_cast<uint32_t>(p.Width), static_cast<uint32_t>(p.Height), 3, p.Dpi);
  std::vector<uint8_t> row(static_cast<size_t>(p.Width) * 3);
  for (int32_t y = 0; y < p.Height; ++y) {
    // libtiff may change the row it is given (the predictor works in place).
    std::memcpy(row.data(), rows(y), row.size());
    if (LibTiff().TIFFWriteScanline(f, row.data(), static_cast<uint32_t>(y), 0) < 0)
      throw EImageError("Cannot write the TIFF picture");
  }
  // TIFFClose returns nothing, so a failure to write the last strip or the directory could not be
  // seen there. Flushing first brings it to light while it can still be raised.
  if (!LibTiff().TIFFFlush(f)) throw EImageError("Cannot write the TIFF picture");
  TIFF* closing = g.File;
  g.File = nullptr;
  LibTiff().TIFFClose(closing);
}

// --- BMP -----------------------------------------------------------------------------------------

void put16(uint8_t*& p, uint32_t v) {
  *p++ = uint8_t(v);
  *p++ = uint8_t(v >> 8);
}
// Low half first, and put16 puts the low byte first, so 54 goes out as 54 0 0 0, the little-endian
// order BMP asks for. The pointer is moved on, so the order of the calls is the layout of the
// header.
void put32(uint8_t*& p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p, v >> 16);
}

// Bottom-up as every reader expects: each row is written at its place from the end.
void writeBmp(rtl::TStream& stream, const TExportPicture& p, const TRgbRowSource& rows) {
  // A BMP row is padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
  const uint64_t stride = (uint64_t(p.Width) * 3 + 3) & ~uint64_t(3);
  const uint64_t pixels = stride * uint64_t(p.Height);
  // The header keeps sizes in 32 bits. A side of 65500 passes the general check, yet 65500 x 65500
  // pixels need over 12 billion bytes.
  if (pixels + 54 > 0xFFFFFFFFull) throw EImageError("The picture is too large for a BMP file");
  // 14 bytes of file header and 40 of picture header. The puts below fill the first 46; the last
  // eight, the palette counts, stay zero, as 24-bit pixels need no palette.
  uint8_t header[54] = {};
  uint8_t* h = header;
  *h++ = 'B';
  *h++ = 'M';
  put32(h, uint32_t(pixels + 54));
  put32(h, 0);
  put32(h, 54);
  put32(h, 40);
  put32(h, uint32_t(p.Width));
  // A positive height tells the reader that the rows are stored bottom-up, which the loop below
  // must match.
  put32(h, uint32_t(p.Height));
  put16(h, 1);
  put16(h, 24);
  put32(h, 0);
  put32(h, uint32_t(pixels));
  const uint32_t ppm = imaging::DotsPerMetreFromDpi(p.Dpi);
  put32(h, ppm);
  put32(h, ppm);
  const int64_t start = stream.GetPosition();
  stream.WriteBuffer(header, sizeof header);
  // The stream gets its final size before any row, as the first row goes to the far end. With two
  // rows of 16 bytes, row 0 lands at 54 + 16 = 70 and row 1 at 54.
  stream.SetSize(start + 54 + int64_t(pixels));
  // Starts as zeros, and the loop writes only the colour bytes, so the padding stays zero in every
  // row.
  std::vector<uint8_t> row(stride, 0);
  for (int32_t y = 0; y < p.Height; ++y) {
    const uint8_t* rgb = rows(y);
    for (int32_t x = 0; x < p.Width; ++x) {
      row[size_t(x) * 3] = rgb[size_t(x) * 3 + 2];
      row[size_t(x) * 3 + 1] = rgb[size_t(x) * 3 + 1];
      row[size_t(x) * 3 + 2] = rgb[size_t(x) * 3];
    }
    stream.SetPosition(start + 54 + int64_t(p.Height - 1 - y) * int64_t(stride));
    stream.WriteBuffer(row.data(), int64_t(stride));
  }
  // The last row written is the first in the file, so the position is put back behind the pixels.
  stream.SetPosition(start + 54 + int64_t(pixels));
}

// --- PDF and PostScript ----------------------------------------------------------------------------

int32_t pagePoints(int32_t given, int32_t pixels, int32_t dpi) {
  // A page size given in points wins; otherwise it follows from the pixels: 1050 at 300 dpi are
  // 1050 * 72 / 300 = 252 points. The result is at least 1, and a dpi below 1 counts as 1.
  if (given > 0) return given;
  return std::max(1, static_cast<int32_t>(std::lround(pixels * 72.0 / std::max(dpi, 1))));
}

// Writes by length, so zero bytes and bytes above 127, as in run-length data, go out unchanged.
void writeText(rtl::TStream& stream, const std::string& text) {
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// One page holding the picture as an unfiltered RGB image, so the file is the picture's bytes as
// they are; the offsets of the cross-reference table are counted as the objects go out.
void writePdf(rtl::TStream& stream, const TExportPicture& p, const TRgbRowSource& rows) {
  const int32_t wpt = pagePoints(p.PageWidthPt, p.Width, p.Dpi);
  const int32_t hpt = pagePoints(p.PageHeightPt, p.Height, p.Dpi);
  const int64_t start = stream.GetPosition();
  std::vector<int64_t> offsets;
  // An object's number is its place in offsets, so the order of the calls is the numbering: 1
  // catalog, 2 pages, 3 page, 4 content, 5 image, 6 creator. The references such as "5 0 R" are
  // fixed text, so a new object belongs behind these or the references must change too.
  auto object = [&](const std::string& body) {
    offsets.push_back(stream.GetPosition() - start);
    writeText(stream, rtl::Format("%d 0 obj\n", int(offsets.size())) + body + "\nendobj\n");
  };
  writeText(stream, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(rtl::Format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> "
                     ">> /Contents 4 0 R >>",
                     wpt, hpt));
  // An image fills a unit square in PDF; the matrix stretches it to the whole page, whatever the
  // picture's own proportions.
  const std::string content = rtl::Format("q %d 0 0 %d 0 0 cm /Im0 Do Q", wpt, hpt);
  object(rtl::Format("<< /Length %d >>\nstream\n", int(content.size())) + content + "\nendstream");
  const uint64_t rowBytes = uint64_t(p.Width) * 3;
  // The image object is written by hand instead of through object, whose body would have to hold
  // all the pixels in one string. Its offset must therefore be recorded here, before the object's
  // first byte.
  offsets.push_back(stream.GetPosition() - start);
  writeText(stream, rtl::Format("5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                                "/DeviceRGB /BitsPerComponent 8 /Length %llu >>\nstream\n",
                                p.Width, p.Height, static_cast<unsigned long long>(rowBytes * uint64_t(p.Height))));
  for (int32_t y = 0; y < p.Height; ++y) stream.WriteBuffer(rows(y), int64_t(rowBytes));
  writeText(stream, "\nendstream\nendobj\n");
  object("<< /Creator (Vistrel) /Producer (Vistrel) >>");
  const int64_t xref = stream.GetPosition() - start;
  // Object 0, the head of the free list, is counted as well: six objects give a table of seven
  // entries and a Size of 7.
  std::string table = rtl::Format("xref\n0 %d\n0000000000 65535 f \n", int(offsets.size() + 1));
  for (int64_t o : offsets) table += rtl::Format("%010lld 00000 n \n", static_cast<long long>(o));
  table += rtl::Format("trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%lld\n%%%%EOF\n",
                       int(offsets.size() + 1), int(offsets.size()), static_cast<long long>(xref));
  writeText(stream, table);
}

void writePostScript(rtl::TStream& stream, const TExportPicture& p, const TRgbRowSource& rows) {
  const int32_t wpt = pagePoints(p.PageWidthPt, p.Width, p.Dpi);
  const int32_t hpt = pagePoints(p.PageHeightPt, p.Height, p.Dpi);
  // The text passes through Format, so each percent sign of the file is doubled. ImageMatrix has a
  // negative height because the rows come from the top while PostScript counts upwards. The data
  // must begin right after the single line break behind "image".
  writeText(stream, rtl::Format("%%!PS-Adobe-3.0\n%%%%Creator: Vistrel\n%%%%BoundingBox: 0 0 %d %d\n%%%%Pages: 1\n"
                                "%%%%EndComments\n%%%%Page: 1 1\n"
                                "<< /PageSize [%d %d] >> setpagedevice\n"
                                "gsave\n%d %d scale\n/DeviceRGB setcolorspace\n"
                                "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                                "   /ImageMatrix [%d 0 0 -%d 0 %d] /DataSource currentfile /RunLengthDecode filter >>\n"
                                "image\n",
                                wpt, hpt, wpt, hpt, wpt, hpt, p.Width, p.Height, p.Width, p.Height, p.Height));
  std::string coded;
  for (int32_t y = 0; y < p.Height; ++y) {
    // Each row is coded by itself, so a run ends with its row and the buffer stays about as small
    // as one row.
    coded.clear();
    AppendRunLength(rows(y), size_t(p.Width) * 3, coded);
    writeText(stream, coded);
  }
  // The byte 0x80 ends the run-length data, which AppendRunLength leaves to its caller. This text
  // does not pass through Format, so its percent signs are written as they stand.
  writeText(stream, "\x80\ngrestore\nshowpage\n%%Trailer\n%%EOF\n");
}

}  // namespace

TExportFormat ExportFormatOfFile(const std::string& fileName) {
  const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(fileName));
  if (ext == ".png") return TExportFormat::efPng;
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return TExportFormat::efJpeg;
  if (ext == ".tif" || ext == ".tiff") return TExportFormat::efTiff;
  if (ext == ".bmp") return TExportFormat::efBmp;
  if (ext == ".pdf") return TExportFormat::efPdf;
  if (ext == ".ps" || ext == ".eps") return TExportFormat::efPostScript;
  return TExportFormat::efUnknown;
}

void SetTiffPictureFields(tiff* f, uint32_t width, uint32_t height, uint16_t samples, int32_t dpi) {
  LibTiff().TIFFSetField(f, TIFFTAG_IMAGEWIDTH, width);
  LibTiff().TIFFSetField(f, TIFFTAG_IMAGELENGTH, height);
  LibTiff().TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, 8);
  LibTiff().TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (samples == 4) {
    LibTiff().TIFFSetField(f, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    LibTiff().TIFFSetField(f, TIFFTAG_INKSET, INKSET_CMYK);
  } else {
    LibTiff().TIFFSetField(f, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  LibTiff().TIFFSetField(f, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  LibTiff().TIFFSetField(f, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The compression is set before the predictor: libtiff knows the predictor tag only once a codec
  // that uses it has been chosen.
  LibTiff().TIFFSetField(f, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  LibTiff().TIFFSetField(f, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // An RGB row of 1050 pixels has 3150 bytes, so 65536 / 3150 gives 20 rows a strip. A row longer
  // than the strip size gives 0, held to 1, and a low picture is one strip. The lower limit of 1
  // keeps a width of 0 from dividing by zero.
  const uint32_t rowBytes = std::max<uint32_t>(width * samples, 1);
  LibTiff().TIFFSetField(f, TIFFTAG_ROWSPERSTRIP,
                         std::clamp<uint32_t>(kTiffStripBytes / rowBytes, 1, std::max<uint32_t>(height, 1)));
  // TIFFSetField takes variable arguments and converts nothing: an integer passed here would be
  // read as a floating-point number and give a senseless resolution.
  LibTiff().TIFFSetField(f, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  LibTiff().TIFFSetField(f, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  LibTiff().TIFFSetField(f, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// A run of 2 to 128 equal bytes becomes 257 - run and the byte, a stretch of n others becomes n -
// 1 and its bytes. So 5 5 5 7 8 gives 254 5, then 1 7 8. The length bytes are 129..255 and 0..127,
// which leaves 128 free as the end mark.
void AppendRunLength(const uint8_t* data, size_t size, std::string& out) {
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<char>(257 - run));
      out.push_back(static_cast<char>(data[i]));
      i += run;
      continue;
    }
    // A literal stretch ends where a run of two or more begins.
    size_t n = 1;
    while (i + n < size && n < 128 && !(i + n + 1 < size && data[i + n] == data[i + n + 1])) ++n;
    out.push_back(static_cast<char>(n - 1));
    out.append(reinterpret_cast<const char*>(data + i), n);
    i += n;
  }
}

void WriteExportPicture(const std::string& fileName, TExportFormat format, const TExportPicture& picture,
                        const TRgbRowSource& rows) {
  // Both checks stand before the writer is made, so a refused picture does not touch the disk.
  if (picture.Width < 1 || picture.Height < 1 || picture.Width > kMaxSide || picture.Height > kMaxSide)
    throw EImageError(rtl::Format("A picture of %d x %d pixels cannot be written", picture.Width, picture.Height));
  if (format == TExportFormat::efUnknown)
    throw EImageError("Unknown picture format \"" + rtl::ExtractFileExt(fileName) + "\"");
  rtl::TSafeFileWriter writer(fileName);
  switch (format) {
    case TExportFormat::efPng: writePng(writer.Stream(), picture, rows); break;
    case TExportFormat::efJpeg: writeJpeg(writer.Stream(), picture, rows); break;
    case TExportFormat::efBmp: writeBmp(writer.Stream(), picture, rows); break;
    case TExportFormat::efPdf: writePdf(writer.Stream(), picture, rows); break;
    case TExportFormat::efPostScript: writePostScript(writer.Stream(), picture, rows); break;
    case TExportFormat::efTiff:
      // libtiff opens the temporary file by its name, so the stream is released before it does.
      // The Commit below then ends this case like the others.
      writer.ReleaseStream();
      writeTiff(writer.TempFileName(), picture, rows);
      break;
    case TExportFormat::efUnknown: break;
  }
  writer.Commit();
}

}  // namespace vistrel::printing
