// Pictures of the formats the picture reader and the read-only codecs take, each written by
// another program on this machine (ImageMagick, ghostscript, cairo through pdftocairo, DCMTK's
// img2dcm, jxrlib's JxrEncApp, python for camera raw), with the pixels that program's own decoder
// (or its companion: convert, pdftocairo, gs, dcmj2pnm, JxrDecApp, LibRaw's dcraw_emu) gives for
// the same file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging::test {

// Top-down RGBA, straight alpha.
struct TJudged {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;
};

struct TFormatFile {
  std::string Name;      // in the folder
  std::string Make;      // shell commands run in the folder
  std::string Judge;     // a shell command whose output is "W H\n" and then W x H RGBA, run in the folder
  int32_t RenderDpi = 0;  // for pages
  int Tolerance = 0;     // most a channel may differ
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Shell(const std::string& folder, const std::string& commands, std::string& output) {
  return vistrel::test::RunCommand("cd '" + folder + "' && { " + commands + "; }", output);
}

// "W H\n" and the pixels of ImageMagick's decode of the file's first picture.
inline std::string MagickJudge(const std::string& file) {
  return "identify -format '%w %h\\n' '" + file + "[0]' && convert '" + file + "[0]' -depth 8 rgba:-";
}

// The same for a PNG or PNM another program wrote from the file.
inline std::string WrittenJudge(const std::string& command, const std::string& written) {
  return command + " && " + MagickJudge(written);
}

inline TJudged Judge(const std::string& folder, const TFormatFile& f) {
  std::string out;
  TJudged j;
  if (!Shell(folder, f.Judge, out)) return j;
  const size_t line = out.find('\n');
  if (line == std::string::npos || std::sscanf(out.c_str(), "%d %d", &j.Width, &j.Height) != 2) return {};
  j.Rgba.assign(out.begin() + static_cast<std::ptrdiff_t>(line) + 1, out.end());
  if (j.Rgba.size() != static_cast<size_t>(j.Width) * j.Height * 4) return {};
  return j;
}

// The largest difference of a colour channel where the judge's pixel is not clear, and of alpha;
// where stays the first pixel that differs most.
inline int Difference(const TIEBitmap& ours, const TJudged& j, std::string* where = nullptr) {
  int worst = 0;
  for (int32_t y = 0; y < j.Height; ++y)
    for (int32_t x = 0; x < j.Width; ++x) {
      const uint8_t* e = j.Rgba.data() + (static_cast<size_t>(y) * j.Width + x) * 4;
      const uint8_t* p = ours.ScanLine(y) + x * 3;
      const int a = ours.HasAlphaChannel() ? ours.AlphaScanLine(y)[x] : 255;
      int d = std::abs(a - e[3]);
      if (e[3] != 0) d = std::max({d, std::abs(p[2] - e[0]), std::abs(p[1] - e[1]), std::abs(p[0] - e[2])});
      if (d > worst && where)
        *where = std::to_string(x) + "," + std::to_string(y) + ": ours " + std::to_string(p[2]) + " " +
                 std::to_string(p[1]) + " " + std::to_string(p[0]) + " " + std::to_string(a) + ", theirs " +
                 std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + " " +
                 std::to_string(e[3]);
      worst = std::max(worst, d);
    }
  return worst;
}

inline const char* kLogoEps = R"(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 120 60
%%EndComments
1 0 0 setrgbcolor 30 30 25 0 360 arc fill
0 0.4 0.8 setrgbcolor 60 10 50 40 rectfill
/Helvetica-Bold findfont 18 scalefont setfont 0 0 0 setrgbcolor 8 22 moveto (Logo) show
showpage
%%EOF
)";

// The EPS logo, the same drawing as a PostScript page, and as a PDF page ghostscript made of it.
inline const char* kMakeLogo = "printf '%s' \"$VISTREL_LOGO\" > logo.eps";
inline const char* kMakePage =
    "printf '%s' \"$VISTREL_LOGO\" > logo.eps && sed '1s/.*/%!PS-Adobe-3.0/; /BoundingBox/d' logo.eps > page.ps";
inline const char* kMakePdf = "printf '%s' \"$VISTREL_LOGO\" > logo.eps && ps2pdf -dEPSCrop logo.eps logo.pdf";

// A camera raw file in the form of those that are TIFF inside (NEF, PEF, DCR, SR2): its first
// picture a small RGB preview, the sensor's 12-bit RGGB mosaic in a sub-IFD, with the tags LibRaw
// reads it by (those of a DNG, the one such form whose description is public). python3 writes it;
// LibRaw's own dcraw_emu judges it. Arguments: width, height, and the preview's (16 x 12 unless
// given), all of the colour 200, 30, 30.
inline const char* kDngWriter = R"(import struct, sys
W, H = int(sys.argv[1]), int(sys.argv[2])
def sample(x, y):
    r, g = x * 4095 // W, y * 4095 // H
    b = 4095 if (x * 8 // W + y * 6 // H) % 2 else 600
    return (r, g)[x % 2] if y % 2 == 0 else (g, b)[x % 2]
mosaic = b''.join(struct.pack('<%dH' % W, *[sample(x, y) for x in range(W)]) for y in range(H))
PW, PH = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (16, 12)
preview = bytes([200, 30, 30]) * (PW * PH)
def ifd(entries, at):
    entries.sort()
    head = struct.pack('<H', len(entries))
    extra = b''
    data_at = at + 2 + 12 * len(entries) + 4
    for tag, kind, values in entries:
        if kind in (5, 10):
            raw = b''.join(struct.pack('<ii' if kind == 10 else '<II', *v) for v in values)
        elif kind == 2:
            raw = values + b'\0'
        else:
            raw = struct.pack('<' + {1: 'B', 3: 'H', 4: 'I'}[kind] * len(values), *values)
        count = len(raw) if kind in (1, 2) else len(values)
        if len(raw) <= 4:
            head += struct.pack('<HHI', tag, kind, count) + raw.ljust(4, b'\0')
        else:
            head += struct.pack('<HHII', tag, kind, count, data_at + len(extra))
            extra += raw + b'\0' * (len(raw) % 2)
    return head + b'\0\0\0\0' + extra
sub_at = preview_at = mosaic_at = 0
for _ in range(2):
    first = ifd([(254, 4, [1]), (256, 4, [PW]), (257, 4, [PH]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]),
                 (271, 2, b'Vistrel'), (272, 2, b'Test camera'), (273, 4, [preview_at]), (274, 3, [1]),
                 (277, 3, [3]), (278, 4, [PH]), (279, 4, [len(preview)]), (284, 3, [1]), (330, 4, [sub_at]),
                 (50706, 1, [1, 4, 0, 0]), (50707, 1, [1, 1, 0, 0]), (50708, 2, b'Vistrel Test camera'),
                 (50721, 10, [(32404, 10000), (-15371, 10000), (-4985, 10000), (-9692, 10000), (18760, 10000),
                              (415, 10000), (556, 10000), (-2040, 10000), (10572, 10000)]),
                 (50728, 5, [(1, 2), (1, 1), (2, 3)]), (50778, 3, [21])], 8)
    sub_at = 8 + len(first)
    sub = ifd([(254, 4, [0]), (256, 4, [W]), (257, 4, [H]), (258, 3, [16]), (259, 3, [1]), (262, 3, [32803]),
               (273, 4, [mosaic_at]), (277, 3, [1]), (278, 4, [H]), (279, 4, [len(mosaic)]), (284, 3, [1]),
               (33421, 3, [2, 2]), (33422, 1, [0, 1, 1, 2]), (50714, 4, [0]), (50717, 4, [4095])], sub_at)
    preview_at = sub_at + len(sub)
    mosaic_at = preview_at + len(preview)
sys.stdout.buffer.write(b'II*\0' + struct.pack('<I', 8) + first + sub + preview + mosaic)
)";

// Every file, made in folder. RLE4 bitmaps come from python, as ImageMagick writes none; its
// decoder judges them.
inline std::vector<TFormatFile> FormatFiles() {
  const std::string rle4 =
      "python3 -c \"import struct,sys\n"
      "pal=b''.join(bytes((i*16,255-i*15,(i*40)%256,0)) for i in range(16))\n"
      "rows=[]\n"
      "for y in range(6):\n"
      "  r=bytes((7,0x12+y, 0,5,0x34,0x56,0x70,0, 3,0xab))\n"
      "  rows.append(r+bytes((0,0)))\n"
      "data=b''.join(rows[:3])+bytes((0,2,2,1))+b''.join(rows[4:])+bytes((0,1))\n"
      "w,h=15,6\n"
      "info=struct.pack('<IiiHHIIiiII',40,w,h,1,4,2,len(data),2835,2835,16,0)\n"
      "off=14+40+64\n"
      "sys.stdout.buffer.write(b'BM'+struct.pack('<IHHI',off+len(data),0,0,off)+info+pal+data)\" > rle4.rle";
  return {
      // ImageMagick rounds 16-bit samples down to 8 bits, we to the nearest: 1 apart at most. Its
      // writer does not matte a transparent composite with white as Photoshop does, which its
      // reader takes off: the transparency is all or nothing here, where the two agree.
      {"rgb.psd", "convert -seed 4 -size 33x17 plasma: -compress RLE rgb.psd", MagickJudge("rgb.psd"), 0, 1},
      {"alpha.psd",
       "convert -size 21x13 gradient:red-blue \\( -size 21x13 xc:black +antialias -fill white -draw 'circle 10,6 10,1' "
       "\\) -alpha off -compose copy_opacity -composite -compress None alpha.psd",
       MagickJudge("alpha.psd"), 0, 1},
      {"grey16.psd", "convert -size 19x11 gradient: -colorspace gray -depth 16 grey16.psd", MagickJudge("grey16.psd"),
       0, 1},
      {"cmyk.psd", "convert -seed 2 -size 15x9 plasma: -colorspace cmyk cmyk.psd", MagickJudge("cmyk.psd"), 0, 1},
      {"palette.psd", "convert -seed 3 -size 23x7 plasma: -colors 16 palette.gif && convert palette.gif palette.psd",
       MagickJudge("palette.gif")},
      {"pages.dcx", "convert -seed 5 -size 17x9 plasma: \\( -size 5x5 xc:blue \\) pages.dcx", MagickJudge("pages.dcx")},
      {"mono.wbmp", "convert -size 21x9 pattern:checkerboard -monochrome mono.wbmp", MagickJudge("mono.wbmp")},
      {"rle8.bmp", "convert -seed 6 -size 40x9 plasma: -colors 12 -type palette -compress RLE bmp3:rle8.bmp",
       MagickJudge("rle8.bmp")},
      {"rle4.rle", rle4, MagickJudge("bmp:rle4.rle")},
      {"logo.eps", kMakeLogo,
       WrittenJudge("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -dTextAlphaBits=4 -dGraphicsAlphaBits=4 "
                    "-sDEVICE=pngalpha -r144 -sOutputFile=eps.png logo.eps",
                    "eps.png"),
       144},
      {"page.ps", kMakePage,
       WrittenJudge("gs -q -dSAFER -dBATCH -dNOPAUSE -dTextAlphaBits=4 -dGraphicsAlphaBits=4 "
                    "-sDEVICE=pngalpha -r30 -sOutputFile=ps.png page.ps",
                    "ps.png"),
       30},
      {"logo.pdf", kMakePdf,
       WrittenJudge("pdftocairo -png -transp -r 144 -singlefile logo.pdf pdf", "pdf.png"), 144},
      {"cairo.pdf", std::string(kMakePdf) + " && pdftocairo -pdf logo.pdf cairo.pdf",
       WrittenJudge("pdftocairo -png -transp -r 100 -singlefile cairo.pdf cairo", "cairo.png"), 100},
      {"rgb.dcm", "convert -seed 7 -size 24x14 plasma: bmp3:dicom.bmp && img2dcm -i BMP dicom.bmp rgb.dcm",
       WrittenJudge("dcmj2pnm rgb.dcm rgb-dcm.ppm", "rgb-dcm.ppm")},
      {"photo.dicom", "convert -seed 8 -size 32x16 plasma: -quality 90 photo.jpg && img2dcm photo.jpg photo.dicom",
       WrittenJudge("dcmj2pnm photo.dicom photo-dcm.ppm", "photo-dcm.ppm")},
      {"photo.wdp", "convert -seed 9 -size 27x19 plasma: bmp3:jxr.bmp && JxrEncApp -i jxr.bmp -o photo.wdp >/dev/null",
       WrittenJudge("JxrDecApp -i photo.wdp -o jxr-out.bmp >/dev/null", "jxr-out.bmp")},
      // Raw files as LibRaw develops them, with the camera's white balance: one TIFF inside, and
      // one with no header at all, which LibRaw knows by its size alone (1024 x 768 bytes is AVT's
      // F-080C).
      {"camera.nef", "python3 -c \"$VISTREL_DNG\" 96 64 > camera.nef",
       WrittenJudge("dcraw_emu -w camera.nef", "camera.nef.ppm")},
      {"avt.raw",
       "python3 -c \"import sys; sys.stdout.buffer.write(bytes((x * 255 // 1024 + 60 * ((x // 128 + y // 128) % 2)) "
       "% 256 for y in range(768) for x in range(1024)))\" > avt.raw",
       WrittenJudge("dcraw_emu -w avt.raw", "avt.raw.ppm")},
  };
}

// Makes the file f names (and what it is made from) in folder; false when a program fails.
inline bool MakeFormatFile(const std::string& folder, const TFormatFile& f) {
  ::setenv("VISTREL_LOGO", kLogoEps, 1);
  ::setenv("VISTREL_DNG", kDngWriter, 1);
  std::string out;
  return Shell(folder, f.Make, out);
}

// A camera raw file in the form kDngWriter writes, of its arguments ("width height [preview's]").
inline TFormatFile CameraRawFile(const std::string& name, const std::string& sizes) {
  TFormatFile f;
  f.Name = name;
  f.Make = "python3 -c \"$VISTREL_DNG\" " + sizes + " > " + name;
  return f;
}

inline TFormatFile FormatFile(const std::string& name) {
  for (const TFormatFile& f : FormatFiles())
    if (f.Name == name) return f;
  ADD_FAILURE() << name;
  return {};
}

}  // namespace vistrel::imaging::test
