// The retouch workshop's paint engine: brush strokes in the engine modes, the selection
// operations and the undo store, on a straight-alpha TBitmap32 layer. No toolkit; the workshop
// window maps the pointer into picture pixels and shows Layer().
//
// Our pixel rules:
// - Dabs. A stroke puts a dab at its first point and then one every PaintStep pixels along the
//   pointer's path (the distance left over at a segment's end carries into the next segment).
//   The default dab is a disc of radius r around the point: a pixel whose centre lies at distance
//   d has the cover 255 for d <= r x (100 - feather) / 100, falling linearly to 0 at d = r (0
//   beyond r). A "From File" brush is resampled to 2r x 2r and centred on the point; its cover is
//   BrushWeight (RetouchBrushes.h); with RotateBrush it is turned by the direction of the path
//   since the previous point (whole degrees, the nearest brush pixel; the first dab unturned). A
//   dab's strength is cover x (255 - Transparence) / 255.
// - Painted once per stroke. Every pixel keeps the strongest strength any dab of the stroke gave
//   it (never a sum), and its new value is always worked out from the pixel as it was when the
//   stroke began, so a stroke crossing itself is no darker at the crossing. Modes that read
//   neighbours (blur, sharpen) read the picture as it was when the stroke began as well.
// - With strength s (0 to 255) a pixel P (as the stroke began) becomes, by mode:
//   0 colour: the blend mode gives a colour T from P and the paint colour C, per channel
//     (Normal C; Average (P + C) / 2; Colorize C's hue and saturation with P's lightness; Overlay
//     P < 128 ? 2PC / 255 : 255 - 2(255 - P)(255 - C) / 255; Hardlight the same with the test on
//     C; Multiply PC / 255; Screen 255 - (255 - P)(255 - C) / 255; Difference |P - C|), laid over
//     P with weight s: alpha a' = s + a (255 - s) / 255, colour (T s + P a (255 - s) / 255) / a'.
//   1 restore: the original picture (as the engine was made) mixed over P with weight s, alpha too.
//   2 clone: the clone picture at the pixel less the clone offset, mixed over P with weight s,
//     alpha too; where that source pixel lies off the picture nothing changes.
//   4 erase: the colour stays, alpha a x (255 - s) / 255.
//   6 blur: the 3 x 3 mean of P's neighbourhood (alpha-weighted; edges repeat), mixed with weight s.
//   7 sharpen: P + (P - the 3 x 3 mean) x EffectAmount / 100, clamped, mixed with weight s.
//   8 dodge: P + (255 - P) x EffectAmount / 255; 9 burn: P (255 - EffectAmount) / 255;
//   10 lighten: P + EffectAmount / 4; 11 darken: P - EffectAmount / 4 (clamped); each on red,
//     green and blue, alpha kept, mixed with weight s.
//   Other modes paint nothing. "Mixed with weight s" is X s / 255 + P (255 - s) / 255 per channel,
//   rounded to nearest.
// - Clone source. SetCloneSource copies the layer as it is into the clone picture and remembers
//   the point; the first stroke after it fixes the offset (its first point less the source point),
//   which later strokes keep until the source is set again.
// - Red eye: inside the selection, a pixel whose red exceeds both green and blue gets red
//   min(R, (G + B) / 2), mixed with the selection's value as weight.
// - Erase Apply: alpha a x (255 - m) / 255 with m the selection's value; the change is folded into
//   the previous undo step (see TRetouchUndoStore::MergeNewestIntoPrevious), so it has no undo
//   step of its own and Undo returns to the state before the previous stroke.
// - Row workers: a dab's rows (and a selection operation's rows) run on docengine's row workers
//   unless SetRowWorkers(1) asked for the calling thread alone or the work is small (a dab of
//   radius 20 is); each pixel depends only on the state before the stroke and the stroke's own
//   strengths, so the result is the same either way.
// - Memory: the layer, the original and (once a source is set) the clone picture are whole
//   copies, 4 bytes a pixel each; the undo store adds at most its byte cap (RetouchUndo.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/retouch/RetouchSelection.h"
#include "editors/retouch/RetouchUndo.h"
#include "platform/gr32/GR32.h"

namespace vistrel::editors {

// The engine modes (the kit's `Mode` values).
enum TRetouchMode : int32_t {
  pemcolor = 0,
  pemhistory = 1,
  pemclone = 2,
  pemEraseLayer = 4,
  pemblur = 6,
  pemSharpen = 7,
  pemdodge = 8,
  pemburn = 9,
  pemLighten = 10,
  pemDarken = 11,
};

// The blend modes of the colour mode, in the order of the workshop's list.
enum TRetouchBlendMode : int32_t {
  rbmNormal = 0,
  rbmAverage = 1,
  rbmColorize = 2,
  rbmOverlay = 3,
  rbmHardlight = 4,
  rbmMultiply = 5,
  rbmScreen = 6,
  rbmDifference = 7,
};

struct TRetouchBrush {
  int32_t Radius = 20;    // 1 to 150 (kept inside)
  int32_t Feather = 80;   // 0 to 100: the soft edge in percent of the radius
  int32_t Opacity = 100;  // 0 to 100
  int32_t Mode = pemcolor;
  int32_t BlendMode = rbmNormal;
  bool LargeSteps = false;
  // A "From File" brush turns with the stroke's direction (its picture's x axis along the path).
  bool RotateBrush = false;
  int32_t EffectAmount = 80;  // retouch modes: 0 to 255
  // The "From File" brush picture as loaded (resampled at each stroke's start); null is "Default".
  std::shared_ptr<const gr32::TBitmap32> Picture;
};

// 2 x radius with large steps, else round(0.15 x radius) and at least 1.
int32_t PaintStep(int32_t radius, bool largeSteps);
// (100 - opacity) x 255 div 100, opacity kept inside 0 to 100.
int32_t Transparence(int32_t opacity);
// What the window shows (as information, OK only) when a clone stroke has no source: the
// localised "DialogClone" and "DialogClon2" joined by CR LF.
std::string CloneSourceMessage();

class TRetouchEngine {
 public:
  enum class TStrokeResult { Painted, NeedsCloneSource, Busy };

  // Layer() and Original() start as copies of picture (straight alpha).
  explicit TRetouchEngine(const gr32::TBitmap32& picture, std::size_t undoByteCap = RetouchUndoByteCap);
  ~TRetouchEngine();
  TRetouchEngine(const TRetouchEngine&) = delete;
  TRetouchEngine& operator=(const TRetouchEngine&) = delete;

  const gr32::TBitmap32& Layer() const { return FLayer; }
  const gr32::TBitmap32& Original() const { return FOriginal; }

  // Read at each BeginStroke: changes during a stroke take effect at the next one.
  TRetouchBrush& Brush() { return FBrush; }
  const TRetouchBrush& Brush() const { return FBrush; }
  void SetPaintColor(gr32::TColor32 color) { FPaintColor = color; }
  gr32::TColor32 PaintColor() const { return FPaintColor; }

  // The point in picture pixels (it may lie off the picture).
  void SetCloneSource(gr32::TPoint source);
  bool HasCloneSource() const { return FHasCloneSource; }
  gr32::TPoint CloneSource() const { return FCloneSource; }

  // Points are picture pixels. BeginStroke: the clone mode without a source answers
  // NeedsCloneSource and does nothing (the window shows "DialogClone" and "DialogClon2"); a stroke
  // still running answers Busy. Otherwise an undo step opens (the redo list is emptied) and the
  // first dab is painted. StrokeTo and EndStroke do nothing without a running stroke.
  TStrokeResult BeginStroke(gr32::TPoint at);
  void StrokeTo(gr32::TPoint at);
  void EndStroke();
  bool Stroking() const { return FStroking; }

  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();

  TRetouchSelection& Selection() { return FSelection; }
  const TRetouchSelection& Selection() const { return FSelection; }
  // After each change of the selection: feathers it by Selection().Feather and, with AutoApply,
  // runs EraseApply.
  void ApplySelection();
  // Erase Apply and red eye; nothing without a selection (or during a stroke).
  void EraseApply();
  void RedEye();

  // 1: the calling thread alone; above 1: docengine's row workers (their own count).
  void SetRowWorkers(int32_t workers) { FRowWorkers = workers < 1 ? 1 : workers; }
  std::size_t UndoBytes() const { return FUndo.Bytes(); }
  const TRetouchUndoStore& UndoStore() const { return FUndo; }

  // Called with the rectangle of picture pixels that changed (a dab, an undo, an apply).
  std::function<void(const gr32::TRect&)> OnChanged;

 private:
  struct TStroke;

  void dab(gr32::TPoint at, double angle);
  void changed(const gr32::TRect& r);
  // Changes every selected pixel (weight: its selection value) as one undo step; false when
  // nothing ran (no selection, or a stroke is running).
  bool onSelection(const std::function<gr32::TColor32(gr32::TColor32 pixel, uint32_t weight)>& change);
  void forRows(int32_t top, int32_t bottom, std::size_t work, const std::function<void(int32_t)>& row) const;

  gr32::TBitmap32 FLayer;
  gr32::TBitmap32 FOriginal;
  gr32::TBitmap32 FClonePicture;
  TRetouchBrush FBrush;
  gr32::TColor32 FPaintColor = gr32::clRed32;
  gr32::TPoint FCloneSource{-1, -1};
  bool FHasCloneSource = false;
  bool FCloneTarget = false;  // the next stroke fixes the clone offset
  gr32::TPoint FCloneOffset;
  TRetouchSelection FSelection;
  TRetouchUndoStore FUndo;
  bool FStroking = false;
  std::unique_ptr<TStroke> FStroke;
  int32_t FRowWorkers = 0;  // 0 until set: docengine's row workers
};

}  // namespace vistrel::editors
