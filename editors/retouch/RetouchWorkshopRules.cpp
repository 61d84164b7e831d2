/*
 * Turns the pressed tools into an engine mode, a mouse behaviour and a set of visible controls,
 * and draws the picture as the preview shows it. The tool state is a main tool plus remembered
 * erase and retouch sub-tools; visibility is worked out from the mouse behaviour, so the two
 * agree. The preview mapping holds picture size, view size, zoom and scroll, and each change to
 * them passes through the scroll limits. Drawing uses the same view-to-picture conversion as the
 * mouse, so a click meets the pixel shown under it.
 */
#include "editors/retouch/RetouchWorkshopRules.h"

#include <algorithm>
#include <cmath>
#include <vector>


namespace vistrel::editors {

void TWorkshopTools::DownButton(TRetouchTool tool) {
  FTool = tool;
  if (tool != TRetouchTool::Redeye) FMode = mainMode();
}

// Sets the mode whichever main tool is pressed. With pemblur at 6, Burn (4) gives 6 + 4 - 1 = 9,
// so the sub-tool values must keep the order of the engine's modes.
void TWorkshopTools::DownRTButton(TRetouchSubTool sub) {
  FRetouch = sub;
  FMode = pemblur + static_cast<int32_t>(sub) - 1;
}

void TWorkshopTools::DownTERButton(TEraseTool sub) {
  FErase = sub;
  // The erase sub-tool does not change the mode itself, but working it out again replaces one left
  // by DownRTButton: with Clone pressed, Blur sets 6 and an erase sub-tool brings back 2.
  if (FTool != TRetouchTool::Redeye) FMode = mainMode();
}

int32_t TWorkshopTools::mainMode() const {
  switch (FTool) {
    case TRetouchTool::Clone: return pemclone;
    case TRetouchTool::Erase: return pemEraseLayer;
    case TRetouchTool::Restore: return pemhistory;
    case TRetouchTool::Paint: return pemcolor;
    // The pressed sub-tool's effect: the one whose button shows pressed.
    case TRetouchTool::Retouch: return pemblur + static_cast<int32_t>(FRetouch) - 1;
    case TRetouchTool::Redeye: break;
  }
  return FMode;
}

bool TWorkshopTools::EraseSelectionActive() const {
  return FTool == TRetouchTool::Erase && FErase != TEraseTool::Brush;
}

TPreviewMouse TWorkshopTools::Mouse() const {
  if (FTool == TRetouchTool::Redeye) return TPreviewMouse::CircleSelect;
  if (FTool != TRetouchTool::Erase) return TPreviewMouse::BrushStrokes;
  switch (FErase) {
    case TEraseTool::MagicWand: return TPreviewMouse::MagicWand;
    case TEraseTool::Lasso: return TPreviewMouse::Lasso;
    case TEraseTool::Rectangle: return TPreviewMouse::RectangleSelect;
    case TEraseTool::Circle: return TPreviewMouse::CircleSelect;
    case TEraseTool::Brush: break;
  }
  return TPreviewMouse::BrushStrokes;
}

TWorkshopVisibility TWorkshopTools::Visibility() const {
  TWorkshopVisibility v;
  v.ToolRedEye = FTool == TRetouchTool::Redeye;
  v.ToolClone = FTool == TRetouchTool::Clone;
  v.ToolErase = FTool == TRetouchTool::Erase;
  v.ToolRetouch = FTool == TRetouchTool::Retouch;
  v.ToolRestore = FTool == TRetouchTool::Restore;
  v.ToolPaint = FTool == TRetouchTool::Paint;
  v.BoxRedEye = v.ToolRedEye;
  // Exactly one of BoxRedEye, BoxWand and BoxBrush shows. BoxWand serves all four erase
  // selections, its tolerance and mode the magic wand alone.
  v.BoxWand = EraseSelectionActive();
  v.WandTolerance = v.WandMode = v.BoxWand && FErase == TEraseTool::MagicWand;
  v.BoxBrush = BrushActive();
  v.Radius = v.Feather = v.BrushKind = v.BoxBrush;
  // The eraser takes everything under the dab: it has no opacity.
  v.Opacity = v.BoxBrush && FTool != TRetouchTool::Erase;
  return v;
}

int32_t ClampZoom(int32_t percent) { return std::clamp(percent, kZoomMin, kZoomMax); }
int32_t ZoomIn(int32_t barPercent) { return ClampZoom(barPercent + kZoomStep); }
// Clamping makes steps near the ends irreversible: 50 goes down to 25, and the next step up gives
// 75.
int32_t ZoomOut(int32_t barPercent) { return ClampZoom(barPercent - kZoomStep); }

double FitZoom(int32_t pictureW, int32_t pictureH, int32_t viewW, int32_t viewH) {
  if (pictureW <= 0 || pictureH <= 0 || viewW <= 0 || viewH <= 0) return 100;
  // The tighter side decides: 4000 x 3000 in 800 x 500 gives min(0.2, 0.1667), about 16.7 percent.
  return 100.0 * std::min(double(viewW) / pictureW, double(viewH) / pictureH);
}

TToolPanelLayout ToolPanelLayout(int32_t windowHeight) {
  if (windowHeight <= kToolPanelHeightRule) return {290, true};
  return {270, false};
}

int32_t StrokeBlendMode(const TWorkshopTools& tools, int32_t blendListIndex) {
  if (tools.Tool() != TRetouchTool::Paint || blendListIndex < 0) return 0;
  return blendListIndex;
}

// --- the preview's mapping ---

void TPreviewMapping::SetPictureSize(int32_t w, int32_t h) {
  FPicW = std::max(0, w);
  FPicH = std::max(0, h);
  // A new size moves the scroll limits, so the old scroll is clamped again.
  SetScroll(FScrollX, FScrollY);
}

void TPreviewMapping::SetViewSize(int32_t w, int32_t h) {
  FViewW = std::max(0, w);
  FViewH = std::max(0, h);
  SetScroll(FScrollX, FScrollY);
}

void TPreviewMapping::SetZoom(double percent) {
  // Written as a negation so that NaN is refused along with zero and negatives; scale() is a
  // divisor elsewhere.
  if (!(percent > 0)) return;
  // The centre must be read before FZoom changes. Picture 1000 wide, view 400, scroll 100: the
  // centre is 300, and at 200 percent the scroll becomes 300 - 100 = 200.
  const double cx = ViewToPictureX(FViewW / 2.0), cy = ViewToPictureY(FViewH / 2.0);
  FZoom = percent;
  CenterOn(cx, cy);
}

double TPreviewMapping::MaxScrollX() const { return std::max(0.0, FPicW - FViewW / scale()); }
double TPreviewMapping::MaxScrollY() const { return std::max(0.0, FPicH - FViewH / scale()); }

void TPreviewMapping::SetScroll(double x, double y) {
  FScrollX = std::clamp(x, 0.0, MaxScrollX());
  FScrollY = std::clamp(y, 0.0, MaxScrollY());
}

// Along an axis, a picture smaller than the view has an offset and no scroll; a larger one has
// scroll and no offset.
double TPreviewMapping::OriginX() const { return std::max(0.0, (FViewW - FPicW * scale()) / 2); }
double TPreviewMapping::OriginY() const { return std::max(0.0, (FViewH - FPicH * scale()) / 2); }

double TPreviewMapping::ViewToPictureX(double x) const { return (x - OriginX()) / scale() + FScrollX; }
double TPreviewMapping::ViewToPictureY(double y) const { return (y - OriginY()) / scale() + FScrollY; }

gr32::TPoint TPreviewMapping::ViewToPicture(gr32::TPoint view) const {
  // Floor, not truncation, keeps points just left of or above the picture at -1 instead of pixel
  // 0. The result is not clamped, so callers can get coordinates outside the picture.
  return {static_cast<int32_t>(std::floor(ViewToPictureX(view.X + 0.5))),
          static_cast<int32_t>(std::floor(ViewToPictureY(view.Y + 0.5)))};
}

gr32::TPoint TPreviewMapping::PictureToView(gr32::TPoint picture) const {
  return {static_cast<int32_t>(std::lround((picture.X - FScrollX) * scale() + OriginX())),
          static_cast<int32_t>(std::lround((picture.Y - FScrollY) * scale() + OriginY()))};
}

// Near an edge the scroll limits win, and the point then lies off the centre.
void TPreviewMapping::CenterOn(double x, double y) { SetScroll(x - FViewW / scale() / 2, y - FViewH / scale() / 2); }

// --- the preview's pixels ---

namespace {

constexpr gr32::TColor32 kOutside = 0xFF808080;
constexpr gr32::TColor32 kLight = 0xFFFFFFFF;
constexpr gr32::TColor32 kDark = 0xFFCCCCCC;
constexpr int32_t kSquare = 8;

// Straight-alpha c over an opaque background b.
inline gr32::TColor32 over(gr32::TColor32 c, gr32::TColor32 b) {
  const uint32_t a = c >> 24;
  if (a == 255) return c;
  if (a == 0) return b;
  // Adding 127 rounds to nearest: black at alpha 128 over 204 gives (204 * 127 + 127) / 255 = 102.
  auto mix = [a](uint32_t f, uint32_t g) { return (f * a + g * (255 - a) + 127) / 255; };
  return 0xFF000000u | mix((c >> 16) & 0xFF, (b >> 16) & 0xFF) << 16 | mix((c >> 8) & 0xFF, (b >> 8) & 0xFF) << 8 |
         mix(c & 0xFF, b & 0xFF);
}

// Half-way towards a light blue, so the selection shows on dark and light pictures.
inline gr32::TColor32 tint(gr32::TColor32 c) {
  // Halving first leaves room for the added blue: 255 becomes 127 + 127 = 254, so no channel
  // spills into its neighbour.
  const uint32_t r = ((c >> 16) & 0xFF) / 2 + 0x20, g = ((c >> 8) & 0xFF) / 2 + 0x50, b = (c & 0xFF) / 2 + 0x7F;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

void RenderPreview(const gr32::TBitmap32& picture, const gr32::TByteMap* selection, const TPreviewMapping& mapping,
                   gr32::TBitmap32& target, const gr32::TRect* area) {
  const int32_t vw = mapping.ViewWidth(), vh = mapping.ViewHeight();
  if (target.GetWidth() != vw || target.GetHeight() != vh) {
    target.SetSize(vw, vh);
    // Resizing gives up the old pixels, so the whole view has to be drawn.
    area = nullptr;
  }
  if (vw == 0 || vh == 0) return;
  // The right edge is clamped to no less than x0, so an area outside the view or turned inside out
  // draws nothing.
  const int32_t x0 = area ? std::clamp(area->Left, 0, vw) : 0, x1 = area ? std::clamp(area->Right, x0, vw) : vw;
  const int32_t y0 = area ? std::clamp(area->Top, 0, vh) : 0, y1 = area ? std::clamp(area->Bottom, y0, vh) : vh;
  const int32_t pw = picture.GetWidth(), ph = picture.GetHeight();
  // The mask is read with picture coordinates, so one of another size cannot be used.
  if (selection && (selection->GetWidth() != pw || selection->GetHeight() != ph)) selection = nullptr;
  // The picture column of every view column, -1 outside; worked out once, not per pixel.
  std::vector<int32_t> column(static_cast<size_t>(vw));
  for (int32_t x = x0; x < x1; ++x) {
    const int32_t px = static_cast<int32_t>(std::floor(mapping.ViewToPictureX(x + 0.5)));
    column[static_cast<size_t>(x)] = px >= 0 && px < pw ? px : -1;
  }
  for (int32_t y = y0; y < y1; ++y) {
    gr32::TColor32* out = target.GetScanLine(y);
    const int32_t py = static_cast<int32_t>(std::floor(mapping.ViewToPictureY(y + 0.5)));
    if (py < 0 || py >= ph) {
      std::fill(out + x0, out + x1, kOutside);
      continue;
    }
    const gr32::TColor32* row = picture.GetScanLine(py);
    const uint8_t* mask = selection ? selection->GetScanLine(py) : nullptr;
    const bool oddRow = (y / kSquare) & 1;
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t px = column[static_cast<size_t>(x)];
      if (px < 0) {
        out[x] = kOutside;
        continue;
      }
      // The squares are counted in view pixels, so they keep their size and place under zoom and
      // scroll, and a partial redraw joins up with what is already there.
      const gr32::TColor32 board = (((x / kSquare) & 1) != oddRow) ? kDark : kLight;
      gr32::TColor32 c = over(row[px], board);
      if (mask && mask[px]) c = tint(c);
      out[x] = c;
    }
  }
}

}  // namespace vistrel::editors
