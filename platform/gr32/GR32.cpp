/*
 * Holds a 32-bit pixel bitmap and an 8-bit map that can be filled from it or written back to it. A
 * size change goes through one resize path that gets cleared pixels, then resets the clip
 * rectangle and row window to the new bounds. Drawing methods cut their area to the clip
 * rectangle, and the fills also to the row window, before touching raw scan lines. Change notices
 * meet in Changed, which holds them back while an update is open, so a compound operation reports
 * once when its outermost update ends.
 */
#include "platform/gr32/GR32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Resamplers.h"
#include "platform/rtl/SafeAssert.h"

namespace vistrel::gr32 {

namespace {

// Rectangles that do not meet collapse to zero size instead of going negative: spans 0..10 and
// 20..30 give Left 20, Right 10, and Right is then raised to 20. Callers can therefore rely on
// Width and Height never being below zero.
TRect intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

}  // namespace

TBitmap32::TBitmap32() = default;

TBitmap32::TBitmap32(int32_t width, int32_t height) { SetSize(width, height); }

TBitmap32::~TBitmap32() { release(); }

void TBitmap32::release() {
  rtl::FreePixelBlock(FBlock);
  FBits = nullptr;
  FCapacity = 0;
}

// Leaves a zeroed buffer for the given size but does not touch FWidth or FHeight; callers set
// those afterwards.
void TBitmap32::allocate(int32_t width, int32_t height, bool sparse) {
  const size_t count = size_t(width) * size_t(height);
  // Keep the buffer when it is large enough and not wastefully so; it must be cleared then. A
  // sparse one gives its memory back instead.
  if (FBits && sparse == FSparse && count <= FCapacity && count * 2 >= FCapacity) {
    if (sparse) rtl::HoldPixelRange(FBlock, 0, FBlock.MappedSize, 0, 0);
    // A sparse block with no mapped size has no pages to give back, so it is cleared by hand like
    // a plain one.
    if (!sparse || !FBlock.MappedSize) std::memset(FBits, 0, count * sizeof(TColor32));
    FHeldTop = FHeldBottom = 0;
    return;
  }
  release();
  if (count == 0) return;
  FBlock = rtl::AllocatePixelBlock(count * sizeof(TColor32), sparse);
  if (!FBlock.Data) throw std::bad_alloc();
  FBits = static_cast<TColor32*>(FBlock.Data);
  FCapacity = count;
  FSparse = sparse;
  FHeldTop = FHeldBottom = 0;
}

// Negative sizes count as 0, and if either side is 0 both become 0. Asking for the current size
// returns early: pixels, clip rectangle and row window stay as they are and no notice is sent.
void TBitmap32::resize(int32_t width, int32_t height, bool sparse) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  if (width == 0 || height == 0) {
    width = height = 0;
    if (FWidth == 0 && FHeight == 0) return;
  }
  allocate(width, height, sparse);
  FWidth = width;
  FHeight = height;
  ResetClipRect();
  ResetRowWindow();
  Changed();
}

void TBitmap32::SetSize(int32_t width, int32_t height) { resize(width, height, false); }

void TBitmap32::SetSizeSparse(int32_t width, int32_t height) { resize(width, height, true); }

void TBitmap32::HoldRows(int32_t top, int32_t bottom) {
  if (!FSparse) return;
  // The order matters: bottom is clamped against the already clamped top, so the range can be
  // empty but never reversed.
  top = std::clamp(top, 0, FHeight), bottom = std::clamp(bottom, top, FHeight);
  const size_t row = size_t(FWidth) * sizeof(TColor32);
  // Passes the old and new ranges as byte offsets. At a width of 100, rows 10 to 20 are bytes 4000
  // to 8000.
  rtl::HoldPixelRange(FBlock, FHeldTop * row, FHeldBottom * row, top * row, bottom * row);
  FHeldTop = top, FHeldBottom = bottom;
}

// Limits Clear, FillRectS and FillRectTS to these rows, bottom excluded. The bitmap's size and
// clip rectangle are unaffected.
void TBitmap32::SetRowWindow(int32_t top, int32_t bottom) {
  FWindowTop = std::clamp(top, 0, FHeight);
  FWindowBottom = std::clamp(bottom, FWindowTop, FHeight);
}

void TBitmap32::Delete() {
  const bool had = !Empty();
  release();
  FWidth = FHeight = 0;
  ResetClipRect();
  ResetRowWindow();
  if (had) Changed();
}

// The test is against the clip rectangle, not the bitmap's bounds, so a pixel that exists but is
// clipped also reads as FOuterColor.
TColor32 TBitmap32::GetPixelS(int32_t x, int32_t y) const {
  if (x >= FClipRect.Left && x < FClipRect.Right && y >= FClipRect.Top && y < FClipRect.Bottom)
    return GetPixel(x, y);
  return FOuterColor;
}

void TBitmap32::SetPixelS(int32_t x, int32_t y, TColor32 c) {
  if (x >= FClipRect.Left && x < FClipRect.Right && y >= FClipRect.Top && y < FClipRect.Bottom)
    SetPixel(x, y, c);
}

// Checks no bounds and sends no notice; SetPixelTS adds the clip test.
void TBitmap32::SetPixelT(int32_t x, int32_t y, TColor32 c) {
  TColor32& p = row(y)[x];
  p = CombineModeRegEx(FCombineMode, c, p, 255);
}

void TBitmap32::SetPixelTS(int32_t x, int32_t y, TColor32 c) {
  if (x >= FClipRect.Left && x < FClipRect.Right && y >= FClipRect.Top && y < FClipRect.Bottom)
    SetPixelT(x, y, c);
}

void TBitmap32::Clear(TColor32 color) {
  std::fill(row(FWindowTop), row(FWindowBottom), color);
  Changed();
}

void TBitmap32::ResetAlpha(uint8_t alpha) {
  const size_t n = size_t(FWidth) * size_t(FHeight);
  const TColor32 a = TColor32(alpha) << 24;
  for (size_t i = 0; i < n; ++i) FBits[i] = (FBits[i] & 0x00FFFFFF) | a;
  Changed();
}

// Right and bottom are excluded. Nothing is clipped and no notice is sent, so the caller must pass
// ordered coordinates inside the bitmap, as FillRectS does.
void TBitmap32::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  for (int32_t y = y1; y < y2; ++y) std::fill(GetScanLine(y) + x1, GetScanLine(y) + x2, c);
}

void TBitmap32::FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  const TRect r = intersect(TRect{x1, std::max(y1, FWindowTop), x2, std::min(y2, FWindowBottom)}, FClipRect);
  if (r.IsEmpty()) return;
  FillRect(r.Left, r.Top, r.Right, r.Bottom, c);
  Changed();
}

void TBitmap32::FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  const TRect r = intersect(TRect{x1, std::max(y1, FWindowTop), x2, std::min(y2, FWindowBottom)}, FClipRect);
  if (r.IsEmpty()) return;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    BlendColorLineEx(FCombineMode, c, GetScanLine(y) + r.Left, r.Width(), 255);
  Changed();
}

// Right and bottom are excluded, so the far edges lie at x2 - 1 and y2 - 1. A frame from (0, 0) to
// (4, 3) draws rows 0 and 2 in full and the sides on row 1 only.
void TBitmap32::FrameRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  if (x2 <= x1 || y2 <= y1) return;
  BeginUpdate();
  HorzLineS(x1, y1, x2 - 1, c);
  if (y2 - 1 > y1) HorzLineS(x1, y2 - 1, x2 - 1, c);
  // Needs at least three rows. With two, the side would run from y1 + 1 to y1, and VertLineS would
  // swap the ends and paint over the corners.
  if (y2 - 2 > y1) {
    VertLineS(x1, y1 + 1, y2 - 2, c);
    if (x2 - 1 > x1) VertLineS(x2 - 1, y1 + 1, y2 - 2, c);
  }
  EndUpdate();
}

// Both ends are included and may come in either order; the + 1 turns them into FillRectS's
// excluded edges.
void TBitmap32::HorzLineS(int32_t x1, int32_t y, int32_t x2, TColor32 c) {
  if (x2 < x1) std::swap(x1, x2);
  FillRectS(x1, y, x2 + 1, y + 1, c);
}

void TBitmap32::VertLineS(int32_t x, int32_t y1, int32_t y2, TColor32 c) {
  if (y2 < y1) std::swap(y1, y2);
  FillRectS(x, y1, x + 1, y2 + 1, c);
}

// Copies pixels and drawing settings, but not the source's clip rectangle, row window or OnChange
// handler: the first two are reset to the full bitmap and the handler stays this bitmap's own.
void TBitmap32::Assign(const TBitmap32& source) {
  if (&source == this) return;
  BeginUpdate();
  if (source.FWidth != FWidth || source.FHeight != FHeight) {
    allocate(source.FWidth, source.FHeight, false);
    FWidth = source.FWidth;
    FHeight = source.FHeight;
  }
  if (!source.Empty()) std::memcpy(FBits, source.FBits, size_t(FWidth) * size_t(FHeight) * sizeof(TColor32));
  ResetClipRect();
  ResetRowWindow();
  FDrawMode = source.FDrawMode;
  FCombineMode = source.FCombineMode;
  FMasterAlpha = source.FMasterAlpha;
  FOuterColor = source.FOuterColor;
  FResampler = source.FResampler;
  OnPixelCombine = source.OnPixelCombine;
  Changed();
  EndUpdate();
}

void TBitmap32::SetClipRect(const TRect& r) { FClipRect = intersect(r, GetBoundsRect()); }

// This and the setters below send a notice only when the value really changes.
void TBitmap32::SetDrawMode(TDrawMode v) {
  if (v == FDrawMode) return;
  FDrawMode = v;
  Changed();
}

void TBitmap32::SetCombineMode(TCombineMode v) {
  if (v == FCombineMode) return;
  FCombineMode = v;
  Changed();
}

void TBitmap32::SetMasterAlpha(uint32_t v) {
  if (v == FMasterAlpha) return;
  FMasterAlpha = v;
  Changed();
}

void TBitmap32::SetResampler(const TResampler& v) {
  if (v == FResampler) return;
  FResampler = v;
  Changed();
}

void TBitmap32::DrawTo(TBitmap32& target, int32_t x, int32_t y, const TRect& sourceRect) const {
  TRect src = intersect(sourceRect, GetBoundsRect());
  // Target area the source rectangle lands on, then clipped; the source follows the clipping.
  const TRect dst = intersect(TRect{x, y, x + src.Width(), y + src.Height()}, target.GetClipRect());
  if (dst.IsEmpty()) return;
  // Moves the source by whatever clipping cut from the target's left and top. Drawn at x = -5 with
  // the clip starting at 0, the copy begins 5 pixels into the source.
  src.Left += dst.Left - x;
  src.Top += dst.Top - y;
  const int32_t w = dst.Width();
  for (int32_t row = 0; row < dst.Height(); ++row) {
    const TColor32* s = GetScanLine(src.Top + row) + src.Left;
    TColor32* d = target.GetScanLine(dst.Top + row) + dst.Left;
    switch (FDrawMode) {
      case dmOpaque:
        // memmove rather than memcpy, since the target may be this same bitmap and the two spans
        // of a row may overlap.
        std::memmove(d, s, size_t(w) * sizeof(TColor32));
        break;
      case dmBlend:
        CombineModeLineEx(FCombineMode, s, d, w, FMasterAlpha);
        break;
      case dmCustom:
        // Without a handler, custom mode leaves the target's pixels as they were.
        if (OnPixelCombine)
          for (int32_t i = 0; i < w; ++i) OnPixelCombine(s[i], d[i], FMasterAlpha);
        break;
    }
  }
  target.Changed();
}

void TBitmap32::DrawTo(TBitmap32& target, const TRect& targetRect, const TRect& sourceRect) const {
  // Equal sizes need no resampling, so they take the plain row copy.
  if (targetRect.Width() == sourceRect.Width() && targetRect.Height() == sourceRect.Height()) {
    DrawTo(target, targetRect.Left, targetRect.Top, sourceRect);
    return;
  }
  StretchTransfer(target, targetRect, target.GetClipRect(), *this, sourceRect, FResampler, FDrawMode,
                  OnPixelCombine);
  target.Changed();
}

void TBitmap32::EndUpdate() {
  VISTREL_SAFE_ASSERT_RECOVER(FUpdateCount > 0) { return; }
  if (--FUpdateCount == 0 && FChangePending) Changed();
}

void TBitmap32::Changed() {
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  // Cleared before the handler runs, so that a handler which opens and closes an update of its own
  // does not set off a second notice for the same change.
  FChangePending = false;
  if (OnChange) OnChange(*this);
}

// An unchanged size keeps the contents; any other size starts with all bytes 0.
void TByteMap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  FBits.assign(size_t(width) * size_t(height), 0);
}

void TByteMap::Clear(uint8_t v) { std::fill(FBits.begin(), FBits.end(), v); }

namespace {

// The conversion is chosen once, outside the pixel loops, so that each is a plain loop.
template <class Pixel>
void readChannel(const TColor32* s, uint8_t* d, size_t n, const Pixel& pixel) {
  for (size_t i = 0; i < n; ++i) d[i] = pixel(s[i]);
}

template <class Pixel>
void writeChannel(const uint8_t* s, TColor32* d, size_t n, const Pixel& pixel) {
  for (size_t i = 0; i < n; ++i) d[i] = pixel(d[i], TColor32(s[i]));
}

}  // namespace

void TByteMap::ReadFrom(const TBitmap32& source, TConversionType conversion) {
  SetSize(source.GetWidth(), source.GetHeight());
  const TColor32* s = source.GetBits();
  uint8_t* d = FBits.data();
  const size_t n = FBits.size();
  switch (conversion) {
    case ctRed: return readChannel(s, d, n, [](TColor32 c) { return RedComponent(c); });
    case ctGreen: return readChannel(s, d, n, [](TColor32 c) { return GreenComponent(c); });
    case ctBlue: return readChannel(s, d, n, [](TColor32 c) { return BlueComponent(c); });
    case ctAlpha: return readChannel(s, d, n, [](TColor32 c) { return AlphaComponent(c); });
    case ctUniformRGB:
      return readChannel(s, d, n, [](TColor32 c) {
        return uint8_t((RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3);
      });
    case ctWeightedRGB:
      return readChannel(s, d, n, [](TColor32 c) {
        // The weights add up to 256, so the shift by 8 keeps the range: white gives 255 and pure
        // green 255 * 174 >> 8 = 173.
        return uint8_t((RedComponent(c) * 61 + GreenComponent(c) * 174 + BlueComponent(c) * 21) >> 8);
      });
  }
  std::fill(FBits.begin(), FBits.end(), uint8_t(0));
}

void TByteMap::WriteTo(TBitmap32& target, TConversionType conversion) const {
  TBitmap32UpdateGuard update(target);
  // Clears the pixels only if the size changes. A target already of this size keeps its other
  // channels in the single-channel modes below; a resized one has them at 0.
  target.SetSize(FWidth, FHeight);
  TColor32* d = target.GetBits();
  const uint8_t* s = FBits.data();
  const size_t n = FBits.size();
  switch (conversion) {
    case ctRed: writeChannel(s, d, n, [](TColor32 c, TColor32 v) { return (c & 0xFF00FFFF) | (v << 16); }); break;
    case ctGreen: writeChannel(s, d, n, [](TColor32 c, TColor32 v) { return (c & 0xFFFF00FF) | (v << 8); }); break;
    case ctBlue: writeChannel(s, d, n, [](TColor32 c, TColor32 v) { return (c & 0xFFFFFF00) | v; }); break;
    case ctAlpha: writeChannel(s, d, n, [](TColor32 c, TColor32 v) { return (c & 0x00FFFFFF) | (v << 24); }); break;
    case ctUniformRGB:
    case ctWeightedRGB:
      // Both grey modes replace the whole pixel with opaque grey: 0x40 becomes 0xFF404040.
      writeChannel(s, d, n, [](TColor32, TColor32 v) { return 0xFF000000 | (v << 16) | (v << 8) | v; });
      break;
  }
  target.Changed();
}

}  // namespace vistrel::gr32
