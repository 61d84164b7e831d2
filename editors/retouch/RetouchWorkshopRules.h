// The rules of the retouch workshop (TRDworkshop1) without a window: which tool is pressed, what
// each tool shows and sets in the engine, the zoom steps, the tool panel's width by the window's
// height, the mapping between the preview and the picture, and the preview's picture over its
// chessboard. The Qt window only forwards to these.
#pragma once

#include <cstdint>
#include <string>

#include "editors/retouch/RetouchEngine.h"
#include "platform/gr32/GR32.h"

namespace vistrel::editors {

// The main tool buttons tbtn_1 .. tbtn_5 and tbtn_8 (the paint button); the values are the numbers.
enum class TRetouchTool : int32_t { Redeye = 1, Clone = 2, Erase = 3, Retouch = 4, Restore = 5, Paint = 8 };
// The erase sub-tools tbtn_er1 .. tbtn_er5.
enum class TEraseTool : int32_t { MagicWand = 1, Lasso = 2, Brush = 3, Rectangle = 4, Circle = 5 };
// The retouch sub-tools tbtn_rt1 .. tbtn_rt6.
enum class TRetouchSubTool : int32_t { Blur = 1, Sharpen = 2, Dodge = 3, Burn = 4, Lighten = 5, Darken = 6 };

// What the mouse does in the preview.
enum class TPreviewMouse { BrushStrokes, CircleSelect, MagicWand, Lasso, RectangleSelect };

// Which groups and controls the tool panel shows.
struct TWorkshopVisibility {
  bool ToolRedEye = false, ToolClone = false, ToolErase = false, ToolRetouch = false, ToolRestore = false,
       ToolPaint = false;
  bool BoxBrush = false, BoxRedEye = false, BoxWand = false;
  // Inside BoxBrush.
  bool Radius = false, Feather = false, Opacity = false, BrushKind = false;
  // Inside BoxWand: the tolerance and the mode are the magic wand's only.
  bool WandTolerance = false, WandMode = false;
  bool operator==(const TWorkshopVisibility&) const = default;
};

class TWorkshopTools {
 public:
  // Makes tool the one pressed main tool; the engine mode becomes clone 2, erase 4 (for the brush
  // and the selections alike), restore 1, paint 0, and for the retouch tools that of the pressed
  // retouch sub-tool; red eye keeps the mode last set.
  void DownButton(TRetouchTool tool);
  // Presses a retouch sub-tool: mode 6 .. 11.
  void DownRTButton(TRetouchSubTool sub);
  // Presses an erase sub-tool; the mode becomes that of the pressed main tool.
  void DownTERButton(TEraseTool sub);

  TRetouchTool Tool() const { return FTool; }
  TEraseTool EraseTool() const { return FErase; }
  TRetouchSubTool RetouchTool() const { return FRetouch; }
  int32_t Mode() const { return FMode; }
  // True when the preview paints strokes (and so has no selection and the cross cursor).
  bool BrushActive() const { return Mouse() == TPreviewMouse::BrushStrokes; }
  // One of the four erase selections (magic wand, lasso, rectangle, circle) is active.
  bool EraseSelectionActive() const;
  TPreviewMouse Mouse() const;
  TWorkshopVisibility Visibility() const;

 private:
  int32_t mainMode() const;

  TRetouchTool FTool = TRetouchTool::Redeye;
  TEraseTool FErase = TEraseTool::Brush;
  TRetouchSubTool FRetouch = TRetouchSubTool::Blur;
  int32_t FMode = pemcolor;
};

// The zoom bar: 25 .. 1000 %, starting at 100; the zoom-in and zoom-out buttons move it by 50.
inline constexpr int32_t kZoomMin = 25;
inline constexpr int32_t kZoomMax = 1000;
inline constexpr int32_t kZoomStart = 100;
inline constexpr int32_t kZoomStep = 50;
int32_t ClampZoom(int32_t percent);
int32_t ZoomIn(int32_t barPercent);
int32_t ZoomOut(int32_t barPercent);
// The zoom (percent) at which a picture of pictureW x pictureH fits a viewW x viewH preview
// whole; 100 for an empty picture or view. May lie below the bar's range: the bar then shows 25
// while the preview keeps the fit.
double FitZoom(int32_t pictureW, int32_t pictureH, int32_t viewW, int32_t viewH);

// The tool panel: 290 pixels with a vertical scroll bar while the window is at most 740 pixels
// high, else 270 without one; never a horizontal scroll bar.
struct TToolPanelLayout {
  int32_t Width = 270;
  bool VerticalScrollBar = false;
};
inline constexpr int32_t kToolPanelHeightRule = 740;
TToolPanelLayout ToolPanelLayout(int32_t windowHeight);

// The engine's blend mode: the blend list's index for the paint tool (0 when none is chosen),
// else normal (0).
int32_t StrokeBlendMode(const TWorkshopTools& tools, int32_t blendListIndex);

// The preview's place over the picture: zoom in percent and the picture pixel at the view's
// left-top corner (Scroll). A picture smaller than the view is centred.
class TPreviewMapping {
 public:
  void SetPictureSize(int32_t w, int32_t h);
  void SetViewSize(int32_t w, int32_t h);
  // Keeps the picture point under the view's centre where it was.
  void SetZoom(double percent);
  double Zoom() const { return FZoom; }
  // Scroll is held so that no more than the picture's edge shows.
  void SetScroll(double x, double y);
  double ScrollX() const { return FScrollX; }
  double ScrollY() const { return FScrollY; }
  // The largest scroll in picture pixels (0 when the picture fits that way).
  double MaxScrollX() const;
  double MaxScrollY() const;
  int32_t PictureWidth() const { return FPicW; }
  int32_t PictureHeight() const { return FPicH; }
  int32_t ViewWidth() const { return FViewW; }
  int32_t ViewHeight() const { return FViewH; }
  // View pixel (its centre) to picture coordinates (floored) and back (left-top of the pixel).
  gr32::TPoint ViewToPicture(gr32::TPoint view) const;
  gr32::TPoint PictureToView(gr32::TPoint picture) const;
  // Picture coordinates as doubles, for the navigator's frame.
  double ViewToPictureX(double x) const;
  double ViewToPictureY(double y) const;
  // Where the picture starts in the view (its offset when centred, else 0).
  double OriginX() const;
  double OriginY() const;
  // Centres the view on picture point (x, y), as the navigator does.
  void CenterOn(double x, double y);

 private:
  double scale() const { return FZoom / 100.0; }
  int32_t FPicW = 0, FPicH = 0, FViewW = 0, FViewH = 0;
  double FZoom = 100;
  double FScrollX = 0, FScrollY = 0;
};

// Draws the preview into target (view-sized): a chessboard of 8-pixel squares under the picture's
// straight-alpha pixels, nearest sampled, with the selection's pixels (mask > 0, may be nil or of
// another size, then none) tinted blue and the part outside the picture in the view's grey. With
// area (view pixels) only that part is drawn and the rest of a view-sized target kept; a target
// of another size is sized and drawn whole.
void RenderPreview(const gr32::TBitmap32& picture, const gr32::TByteMap* selection, const TPreviewMapping& mapping,
                   gr32::TBitmap32& target, const gr32::TRect* area = nullptr);

}  // namespace vistrel::editors
