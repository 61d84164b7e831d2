// The gradient builder's model (TGradBuilder's rules): a strip of colour handles and a strip of
// opacity handles, each with its two ends and any middle handles, the parts rebuilt from them
// (ReCalcData), the handles rebuilt from the parts (Reinit), the stop controls' state, editing,
// and the stops the gradient effect takes back. No toolkit.
//
// Places: a handle at x (0 to 397 strip units, 4 to the percent shown) has Left = x + 3. Opacity
// handles are greys, 255 - round(opacity % x 2.55) in each channel: opaque is black.
//
// The ends are the first two handles of a list, whatever their names: loading stops renames the
// right end "centrum1", and it must stay the end, or the parts would lose their last handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editors/gradients/Gradiencik.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel::editors {

struct TGradPoint {
  std::string Name;
  int32_t Left = 3;
  vcl::TColor Color = vcl::clBlack;
  int32_t Number = 0;  // its index in its list when it was made
};

enum class TGradStrip { gsColor, gsOpacity };

// What the stop controls show; a disabled control keeps its last value.
struct TGradStopControls {
  bool ColorLocationEnabled = false, ColorEnabled = false, ColorDeleteEnabled = false;
  int32_t ColorLocation = 0;  // 0 to 100
  vcl::TColor Color = vcl::clBlack;
  bool OpacityLocationEnabled = false, OpacityEnabled = false, OpacityDeleteEnabled = false;
  int32_t OpacityLocation = 0;
  int32_t Opacity = 100;
};

// The grey of an opacity in percent, and back.
vcl::TColor OpacityGrey(int32_t opacity);
int32_t GreyOpacity(vcl::TColor grey);

class TGradBuilderRules {
 public:
  static constexpr int32_t StripRight = 397;

  // Both strips with their ends: white and black colours, two opaque opacities.
  TGradBuilderRules();

  const std::vector<TGradPoint>& ColorHandles() const { return a; }
  const std::vector<TGradPoint>& OpacityHandles() const { return ba; }
  const TsGradArray& ColorParts() const { return g; }
  const TsGradArray& OpacityParts() const { return ga; }
  const TGradStopControls& Controls() const { return FControls; }
  bool Ready() const { return FReady; }
  void SetReady(bool value) { FReady = value; }

  // The selected handle (LastPoint); none after a deletion or a rebuild.
  std::optional<std::pair<TGradStrip, int32_t>> Selected() const { return FSelected; }
  void Select(TGradStrip strip, int32_t index);
  bool IsEnd(TGradStrip strip, int32_t index) const { return index < 2 && index < int32_t(handles(strip).size()); }

  // A handle at x with the colour (resolved), selected and shown when the model is ready.
  void NewPoint(int32_t x, vcl::TColor color, std::string name = {});
  void NewPointAlpha(int32_t x, vcl::TColor color, std::string name = {});
  // A click on a strip at x: a white colour stop, or an opaque opacity stop; the parts follow.
  void ClickColorStrip(int32_t x);
  void ClickOpacityStrip(int32_t x);

  // The parts from the handles: from "FirstPoint" to the nearest handle on the right up to
  // "LastPoint" (a later handle wins a tie), as many parts as handles.
  void ReCalcData();
  // The handles from the parts: fresh ends (both opacity ends opaque), middle handles at the
  // parts' starts, then the parts again.
  void Reinit();
  // The stop controls for the selected handle.
  void ReCalcControl();
  void ReCalcControlAlpha();

  // Dragging a middle handle: by the cursor's travel, without limit; each move rebuilds the parts.
  void BeginDrag(TGradStrip strip, int32_t index, int32_t screenX);
  void DragTo(int32_t screenX);
  void EndDrag() { FDragging = false; }
  bool Dragging() const { return FDragging; }

  // The stop controls' edits on the selected handle (nothing while not ready or without one).
  void SetLocation(int32_t percent);
  void SetColor(vcl::TColor color);
  void SetOpacity(int32_t opacity);
  // Removes the selected middle handle; the ends stay.
  bool CanDelete() const;
  void DeleteSelected();

  // The parts as "Color1;Color2;Percent;Mode1;Mode2" a part, joined by ";"; empty for none.
  std::string AsString() const;
  // Kept as CurrentArray; two parts or more replace the colour parts and set Direction.
  void LoadFromArray(const TsGradArray& parts);
  const TsGradArray& CurrentArray() const { return FCurrentArray; }
  int32_t GetDirection() const { return 1; }
  void SetDirection(int32_t value);

  // The effect's stops onto the strips (end handles take the first and last, renamed "centrum1"
  // when there are two or more; the stops between at round(position x 400)); no stops keep the
  // ends. Selects the first colour handle; the opener then runs ReCalcData and Reinit.
  void LoadStops(const TdtpColorStopList& colors, const TdtpColorStopList& alphas);
  // One stop a part: its Color1 (opaque) at the parts' length before it / 400.
  static void PartsToStops(const TsGradArray& parts, TdtpColorStopList& stops);

  // The 400 x 50 preview: the colour parts with the opacity parts as alpha.
  void PaintPreview(gr32::TBitmap32& preview) const;

 private:
  std::vector<TGradPoint>& handles(TGradStrip strip) { return strip == TGradStrip::gsColor ? a : ba; }
  const std::vector<TGradPoint>& handles(TGradStrip strip) const { return strip == TGradStrip::gsColor ? a : ba; }
  TGradPoint* selectedHandle();
  void ensureEnds(TGradStrip strip);
  void newHandle(TGradStrip strip, int32_t x, vcl::TColor color, std::string name);
  void showSelected();

  std::vector<TGradPoint> a, ba;
  TsGradArray g, ga;
  TsGradArray FCurrentArray;
  std::optional<std::pair<TGradStrip, int32_t>> FSelected;
  TGradStopControls FControls;
  bool FReady = true;
  bool FDragging = false;
  int32_t FDragX = 0;
};

}  // namespace vistrel::editors
