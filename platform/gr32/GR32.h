// The kit's 32-bit raster: TBitmap32 and TByteMap.
//
// Pixel format everywhere in this layer: TColor32 0xAARRGGBB with straight (not premultiplied) alpha,
// stored flat, top row first, each row left to right, stride = width (no padding between rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/gr32/GR32Types.h"
#include "platform/rtl/PixelMemory.h"
#include "platform/rtl/SafeAssert.h"

namespace vistrel::gr32 {

using TColor32 = uint32_t;

inline constexpr TColor32 clBlack32 = 0xFF000000;
inline constexpr TColor32 clWhite32 = 0xFFFFFFFF;
inline constexpr TColor32 clRed32 = 0xFFFF0000;
inline constexpr TColor32 clGreen32 = 0xFF00FF00;
inline constexpr TColor32 clBlue32 = 0xFF0000FF;
inline constexpr TColor32 clGray32 = 0xFF7F7F7F;
inline constexpr TColor32 clTransparent32 = 0x00000000;

inline constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
inline constexpr TColor32 Gray32(uint8_t v, uint8_t a = 255) { return Color32(v, v, v, a); }
inline constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
inline constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
inline constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
inline constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
inline constexpr TColor32 SetAlpha(TColor32 c, uint8_t a) { return (c & 0x00FFFFFF) | (TColor32(a) << 24); }

// A toolkit colour 0x00BBGGRR, or a system colour 0xFF0000nn (nn the system colour index).
using TColor = int32_t;
// The red, green, blue of a colour, system colours resolved by our own table of the classic
// defaults (an unknown index gives black).
TColor ColorToRGB(TColor c);
// The opaque TColor32 of a toolkit colour (system colours resolved).
TColor32 Color32(TColor c);
// The toolkit colour with the same red, green and blue (alpha dropped).
inline constexpr TColor WinColor(TColor32 c) {
  return TColor(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

// How a bitmap is drawn onto another: copied, or blended by its pixels' alpha (and its master
// alpha), or through its OnPixelCombine handler.
enum class TDrawMode { dmOpaque, dmBlend, dmCustom };
using enum TDrawMode;

// How a blend treats the target's alpha: cmBlend is the straight-alpha "over" tuned for speed
// (see BlendReg), cmMerge the exact over of two transparent pixels (see MergeReg).
enum class TCombineMode { cmBlend, cmMerge };
using enum TCombineMode;

// Fill rule of poly-polygons.
enum class TPolyFillMode { pfAlternate, pfWinding };
using enum TPolyFillMode;

// Which resampler a bitmap uses when it is stretched or sampled.
enum class TResamplerKind { rkNearest, rkDraft, rkLinear, rkKernel };
using enum TResamplerKind;
enum class TKernelKind { kkBox, kkLinear, kkCosine, kkSpline, kkMitchell, kkCubic, kkHermite, kkLanczos };
using enum TKernelKind;
// kmDynamic evaluates the kernel for every weight; the table modes precompute it.
enum class TKernelMode { kmDefault, kmTableNearest, kmTableLinear, kmDynamic };
using enum TKernelMode;

struct TResampler {
  TResamplerKind Kind = rkNearest;
  TKernelKind Kernel = kkBox;          // only for rkKernel
  TKernelMode KernelMode = kmDefault;  // only for rkKernel
  friend bool operator==(const TResampler&, const TResampler&) = default;
};

class TBitmap32;

// Rows [Top, Bottom) of a bitmap that a drawing is asked to make.
struct TPixelRows {
  int32_t Top = 0, Bottom = 0;
  static TPixelRows All(const TBitmap32& bitmap);
  bool Covers(const TBitmap32& bitmap) const;
};

// F is the source pixel, B the target pixel (changed in place), M the source's master alpha.
using TPixelCombineEvent = std::function<void(TColor32 F, TColor32& B, TColor32 M)>;
using TBitmap32NotifyEvent = std::function<void(TBitmap32& Sender)>;

class TBitmap32 {
 public:
  TBitmap32();
  TBitmap32(int32_t width, int32_t height);
  ~TBitmap32();
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;

  // A new size gives every pixel 0 (transparent black) and resets the clip rectangle to the bounds;
  // the current size keeps the pixels. Negative sizes count as 0. Fires OnChange when the size changes.
  void SetSize(int32_t width, int32_t height);
  // The same for a picture much larger than what is drawn of it at a time: its memory is taken as
  // rows are first written or held (HoldRows), and given back as they are let go. The current size
  // keeps the pixels and the sparseness.
  void SetSizeSparse(int32_t width, int32_t height);
  // Of a sparse bitmap, keeps the memory of rows [top, bottom) in hand for drawing, and gives back
  // that of the rows let go, which lose their pixels (those sharing a page with held rows keep
  // them). Otherwise nothing.
  void HoldRows(int32_t top, int32_t bottom);
  // The rows a drawing is wanted in, [top, bottom) of the bounds: Clear, the clipped fills,
  // polygons, stretched copies, the map sampler and the gradient leave the other rows as they are.
  // The clip rectangle still shapes what they compute, so a row of the window comes out as a
  // drawing of the whole bitmap gives it. Every row after a size change.
  void SetRowWindow(int32_t top, int32_t bottom);
  void ResetRowWindow() { FWindowTop = 0, FWindowBottom = FHeight; }
  int32_t GetWindowTop() const { return FWindowTop; }
  int32_t GetWindowBottom() const { return FWindowBottom; }
  bool HasRowWindow() const { return FWindowTop > 0 || FWindowBottom < FHeight; }
  void SetSizeFrom(const TBitmap32& other) { SetSize(other.GetWidth(), other.GetHeight()); }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // Made by SetSizeSparse (and not sized afresh since).
  bool IsSparse() const { return FSparse && FBits; }
  // True when the bitmap holds no pixel.
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // Size 0 and the pixel memory released.
  void Delete();

  // Borrowed view of the pixels, width * height words; valid until the next size change.
  TColor32* GetBits() { return FBits; }
  const TColor32* GetBits() const { return FBits; }
  // Of a sparse bitmap, a row not held is a fault of the caller: it is reported, and reads as 0
  // (or takes memory when written) as any row of a sparse bitmap does.
  TColor32* GetScanLine(int32_t y) {
    checkHeld(y);
    return row(y);
  }
  const TColor32* GetScanLine(int32_t y) const {
    checkHeld(y);
    return row(y);
  }
  TColor32* GetPixelPtr(int32_t x, int32_t y) { return row(y) + x; }
  const TColor32* GetPixelPtr(int32_t x, int32_t y) const { return row(y) + x; }

  // Unchecked: x and y must lie inside the bounds.
  TColor32 GetPixel(int32_t x, int32_t y) const { return row(y)[x]; }
  void SetPixel(int32_t x, int32_t y, TColor32 c) { row(y)[x] = c; }
  // Clipped to ClipRect: outside, GetPixelS gives OuterColor and SetPixelS does nothing.
  TColor32 GetPixelS(int32_t x, int32_t y) const;
  void SetPixelS(int32_t x, int32_t y, TColor32 c);
  // Blends c over the pixel by the combine mode (unchecked / clipped).
  void SetPixelT(int32_t x, int32_t y, TColor32 c);
  void SetPixelTS(int32_t x, int32_t y, TColor32 c);

  void Clear() { Clear(clBlack32); }
  void Clear(TColor32 color);
  // Sets the alpha of every pixel, keeping the colour.
  void ResetAlpha(uint8_t alpha = 255);
  // Opaque fills of [x1, x2) x [y1, y2): FillRect unchecked, FillRectS clipped to ClipRect.
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
  void FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
  void FillRectS(const TRect& r, TColor32 c) { FillRectS(r.Left, r.Top, r.Right, r.Bottom, c); }
  // The same, blended by the combine mode.
  void FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
  void FillRectTS(const TRect& r, TColor32 c) { FillRectTS(r.Left, r.Top, r.Right, r.Bottom, c); }
  // One-pixel frame just inside the rectangle, clipped, opaque.
  void FrameRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
  // Lines of single pixels from (x1, y) to (x2, y) and (x, y1) to (x, y2), both ends included.
  void HorzLineS(int32_t x1, int32_t y, int32_t x2, TColor32 c);
  void VertLineS(int32_t x, int32_t y1, int32_t y2, TColor32 c);

  // Copies size, pixels, draw and combine mode, master alpha, outer colour, resampler and the
  // combine handler (not OnChange). Fires OnChange.
  void Assign(const TBitmap32& source);

  TRect GetBoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }
  TRect GetClipRect() const { return FClipRect; }
  // Kept inside the bounds.
  void SetClipRect(const TRect& r);
  void ResetClipRect() { FClipRect = GetBoundsRect(); }

  TDrawMode GetDrawMode() const { return FDrawMode; }
  void SetDrawMode(TDrawMode v);
  TCombineMode GetCombineMode() const { return FCombineMode; }
  void SetCombineMode(TCombineMode v);
  // 0 to 255 weighs every pixel when the bitmap is blended onto another (values above count as 255).
  uint32_t GetMasterAlpha() const { return FMasterAlpha; }
  void SetMasterAlpha(uint32_t v);
  // What reads outside the clip rectangle give (GetPixelS, samplers).
  TColor32 GetOuterColor() const { return FOuterColor; }
  void SetOuterColor(TColor32 v) { FOuterColor = v; }
  const TResampler& GetResampler() const { return FResampler; }
  void SetResampler(const TResampler& v);

  // Draws this bitmap onto target by this bitmap's draw mode, combine mode and master alpha.
  void DrawTo(TBitmap32& target) const { DrawTo(target, 0, 0); }
  void DrawTo(TBitmap32& target, int32_t x, int32_t y) const { DrawTo(target, x, y, GetBoundsRect()); }
  void DrawTo(TBitmap32& target, int32_t x, int32_t y, const TRect& sourceRect) const;
  // Stretched through this bitmap's resampler.
  void DrawTo(TBitmap32& target, const TRect& targetRect) const {
    DrawTo(target, targetRect, GetBoundsRect());
  }
  void DrawTo(TBitmap32& target, const TRect& targetRect, const TRect& sourceRect) const;

  // Change notification: Changed fires OnChange at once, or once at the outermost EndUpdate when
  // it was called inside an update.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }
  void Changed();

  // Keeps other threads off the bitmap during whole-bitmap work; re-entrant.
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

  TBitmap32NotifyEvent OnChange;
  TPixelCombineEvent OnPixelCombine;

 private:
  TColor32* row(int32_t y) { return FBits + std::ptrdiff_t(y) * FWidth; }
  const TColor32* row(int32_t y) const { return FBits + std::ptrdiff_t(y) * FWidth; }
  void checkHeld(int32_t y) const {
    if (FSparse) VISTREL_SAFE_ASSERT_RECOVER_NOOP(y >= FHeldTop && y < FHeldBottom);
  }
  void allocate(int32_t width, int32_t height, bool sparse);
  void resize(int32_t width, int32_t height, bool sparse);
  void release();

  TColor32* FBits = nullptr;
  size_t FCapacity = 0;  // pixels the buffer can hold
  rtl::TPixelBlock FBlock;  // owns FBits
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FSparse = false;
  int32_t FHeldTop = 0, FHeldBottom = 0;
  int32_t FWindowTop = 0, FWindowBottom = 0;
  TRect FClipRect;
  TDrawMode FDrawMode = dmOpaque;
  TCombineMode FCombineMode = cmBlend;
  uint32_t FMasterAlpha = 255;
  TColor32 FOuterColor = 0;
  TResampler FResampler;
  int32_t FUpdateCount = 0;
  bool FChangePending = false;
  std::recursive_mutex FLock;
};

// RAII guards of the paired calls.
class TBitmap32UpdateGuard {
 public:
  explicit TBitmap32UpdateGuard(TBitmap32& b) : FBitmap(b) { FBitmap.BeginUpdate(); }
  ~TBitmap32UpdateGuard() { FBitmap.EndUpdate(); }
  TBitmap32UpdateGuard(const TBitmap32UpdateGuard&) = delete;
  TBitmap32UpdateGuard& operator=(const TBitmap32UpdateGuard&) = delete;

 private:
  TBitmap32& FBitmap;
};

class TBitmap32LockGuard {
 public:
  explicit TBitmap32LockGuard(TBitmap32& b) : FBitmap(b) { FBitmap.Lock(); }
  ~TBitmap32LockGuard() { FBitmap.Unlock(); }
  TBitmap32LockGuard(const TBitmap32LockGuard&) = delete;
  TBitmap32LockGuard& operator=(const TBitmap32LockGuard&) = delete;

 private:
  TBitmap32& FBitmap;
};

// A row window for the scope; the one before comes back after it.
class TRowWindowScope {
 public:
  TRowWindowScope(TBitmap32& b, int32_t top, int32_t bottom)
      : FBitmap(b), FTop(b.GetWindowTop()), FBottom(b.GetWindowBottom()) {
    FBitmap.SetRowWindow(top, bottom);
  }
  TRowWindowScope(TBitmap32& b, const TPixelRows& rows) : TRowWindowScope(b, rows.Top, rows.Bottom) {}
  ~TRowWindowScope() { FBitmap.SetRowWindow(FTop, FBottom); }
  TRowWindowScope(const TRowWindowScope&) = delete;
  TRowWindowScope& operator=(const TRowWindowScope&) = delete;

 private:
  TBitmap32& FBitmap;
  int32_t FTop, FBottom;
};

inline TPixelRows TPixelRows::All(const TBitmap32& bitmap) { return {0, bitmap.GetHeight()}; }
inline bool TPixelRows::Covers(const TBitmap32& bitmap) const { return Top <= 0 && Bottom >= bitmap.GetHeight(); }

// Which channel a byte map exchanges with a bitmap. ctUniformRGB is (R + G + B) div 3,
// ctWeightedRGB (61 R + 174 G + 21 B) shr 8.
enum class TConversionType { ctRed, ctGreen, ctBlue, ctAlpha, ctUniformRGB, ctWeightedRGB };
using enum TConversionType;

// One byte per pixel, flat rows like TBitmap32.
class TByteMap {
 public:
  TByteMap() = default;
  TByteMap(int32_t width, int32_t height) { SetSize(width, height); }

  // A new size gives every value 0; negative sizes count as 0.
  void SetSize(int32_t width, int32_t height);
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  uint8_t* GetBits() { return FBits.data(); }
  const uint8_t* GetBits() const { return FBits.data(); }
  uint8_t* GetScanLine(int32_t y) { return FBits.data() + std::ptrdiff_t(y) * FWidth; }
  const uint8_t* GetScanLine(int32_t y) const { return FBits.data() + std::ptrdiff_t(y) * FWidth; }
  uint8_t GetValue(int32_t x, int32_t y) const { return GetScanLine(y)[x]; }
  void SetValue(int32_t x, int32_t y, uint8_t v) { GetScanLine(y)[x] = v; }
  void Clear(uint8_t v);

  // Takes the source's size and one channel of every pixel.
  void ReadFrom(const TBitmap32& source, TConversionType conversion);
  // Gives the target this map's size. ctRed, ctGreen, ctBlue and ctAlpha set that channel of each
  // pixel and keep the others; the two grey kinds write opaque grey pixels.
  void WriteTo(TBitmap32& target, TConversionType conversion) const;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint8_t> FBits;
};

}  // namespace vistrel::gr32
