// Colours, pens, brushes and the device-independent bitmap the kit's older filing forms use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::vcl {

// 0x00BBGGRR, or a system colour 0xFF000000 | index (any negative value counts as one) resolved by
// ColorToRGB.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

// A system colour becomes its RGB value from our fixed table of the classic desktop defaults (an
// unknown index gives black); any other value is returned unchanged.
TColor ColorToRGB(TColor color);

// Ordinals are the ones stored in documents; keep the order.
enum TPenMode : int32_t {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
enum TPenStyle : int32_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
  psUserStyle,
  psAlternate
};
enum TBrushStyle : int32_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

class TPen {
 public:
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode value) { FMode = value; }
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle value) { FStyle = value; }
  // Pixels.
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t value) { FWidth = value; }
  bool operator==(const TPen&) const = default;

 private:
  TColor FColor = clBlack;
  TPenMode FMode = pmCopy;
  TPenStyle FStyle = psSolid;
  int32_t FWidth = 1;
};

class TBitmap;

class TBrush {
 public:
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle value) { FStyle = value; }
  // The pattern the brush paints with instead of its colour and style; shared, never changed
  // through the brush. nullptr: none.
  const std::shared_ptr<const TBitmap>& GetBitmap() const { return FBitmap; }
  void SetBitmap(std::shared_ptr<const TBitmap> value) { FBitmap = std::move(value); }
  bool operator==(const TBrush&) const = default;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  std::shared_ptr<const TBitmap> FBitmap;
};

enum TPixelFormat : int32_t { pf24bit, pf32bit };

// A bitmap whose stream form is a Windows BMP file. Pixels are kept as top-down rows of 32-bit
// 0xAARRGGBB words whatever the format; pf24bit bitmaps keep alpha 255 and save without it.
class TBitmap {
 public:
  TBitmap() = default;

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
  // New pixels are black (alpha 255); kept pixels stay where they were. Negative sizes count as 0;
  // sizes past the BMP limits raise imaging::EImageError.
  void SetSize(int32_t width, int32_t height);
  void SetWidth(int32_t value) { SetSize(value, FHeight); }
  void SetHeight(int32_t value) { SetSize(FWidth, value); }

  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat value);

  // 0xAARRGGBB; outside the bitmap the reader answers 0 and the writer does nothing.
  uint32_t GetPixel32(int32_t x, int32_t y) const;
  void SetPixel32(int32_t x, int32_t y, uint32_t argb);
  // TColor form (0x00BBGGRR), as a canvas reads and writes single pixels.
  TColor GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);
  // Row y (0 = top) of GetWidth() words; nullptr outside the bitmap.
  uint32_t* ScanLine(int32_t y);
  const uint32_t* ScanLine(int32_t y) const;

  // BMP: 24-bit or 32-bit by the pixel format, bottom-up rows.
  void SaveToStream(rtl::TStream& stream) const;
  // Any BMP the codec reads; 32-bit files give pf32bit, the others pf24bit. Throws
  // imaging::EImageError for a damaged file and leaves the bitmap as it was.
  void LoadFromStream(rtl::TStream& stream);

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  std::vector<uint32_t> FPixels;
};

VISTREL_DECLARE_ERROR(EInvalidGraphic, EVistrelError);

// A kind of picture file the picture class opens beyond BMP: what reads its stream into a bitmap.
struct TGraphicClass {
  const char* Name;
  void (*Load)(rtl::TStream& stream, TBitmap& bitmap);
};

// A picture opened from a file by its extension: ".bmp" always, and the kinds registered.
class TPicture {
 public:
  // The extension is given without its dot, in any case; registering it again replaces its entry.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 const TGraphicClass* graphicClass);
  // Removes every extension of the class.
  static void UnregisterGraphicClass(const TGraphicClass* graphicClass);
  // The class registered for the extension (dot and case as above), nullptr for none.
  static const TGraphicClass* GraphicClassOf(const std::string& extension);

  // EInvalidGraphic "Unknown picture file extension (.%s)" for a kind nobody registered; the
  // reader's and the file's errors pass unchanged, and then the picture stays as it was.
  void LoadFromFile(const std::string& fileName);
  TBitmap& GetBitmap() { return FBitmap; }

 private:
  TBitmap FBitmap;
};

}  // namespace vistrel::vcl
