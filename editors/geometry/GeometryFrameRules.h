// The rules of the geometry frames: the polygon frame (fill, outline, fill alpha, aspect) with the
// last polygon style that new shapes get, the line frame (width and arrow heads), the rounded
// rectangle's corners, the star's arms and indent, and the metafile's aspect. Each write is one
// undo step over every bound shape of the frame's class; other bound shapes are skipped. No
// toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "editors/FrameBinding.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {
class TdtpPolygonShape;
}

namespace vistrel::editors {

// The polygon style chosen last; it lives for the run and is not saved.
extern int32_t NewPolygonFillAlpha;
extern bool NewPolygonUseFill;
extern bool NewPolygonUseOutline;
extern vcl::TColor NewPolygonFillColor;
extern vcl::TColor NewPolygonOutlineColor;
extern float NewPolygonOutlineWidth;
// The start values again (tests, a new session).
void ResetNewPolygonStyle();
// Gives a newly inserted shape the last style; nil is ignored.
void ApplyNewPolygonStyle(TdtpPolygonShape* shape);

// The title of a geometry frame: the add action's caption by the first shape's exact class (a
// single blank for a class without one), "%s (%d)" for several shapes.
std::string GeometryFrameTitle(const TFrameBinding& binding);
// The metafile frame's: the add-metafile caption, and formatted with the count for several.
std::string MetafileFrameTitle(const TFrameBinding& binding);

// The value limited to the edit's range.
double ClampToRange(double value, double min, double max);

struct TPolygonFrameView {
  bool Bound = false;
  std::string Title;
  bool UseFill = true, UseOutline = true, PreserveAspect = false;
  vcl::TColor FillColor = 0, OutlineColor = 0;
  int32_t FillAlpha = 255;
  double OutlineWidth = 0;
};

class TPolygonFrameRules {
 public:
  explicit TPolygonFrameRules(TFrameBinding& binding) : FBinding(binding) {}
  TPolygonFrameView Refresh() const;

  void UseFillClicked(bool checked);
  void UseOutlineClicked(bool checked);
  void FillColorChanged(vcl::TColor color);
  void OutlineColorChanged(vcl::TColor color);
  // A track bar tick (a drag through the binding's BeginDrag/EndDrag is one step).
  void FillAlphaChanged(int32_t position);
  // Limited to 0..10; answers the value the edit shows.
  double OutlineWidthChanged(double value);
  void PreserveAspectClicked(bool checked);
  // DontChange: the outline width is being written; the refresh leaves the edit alone.
  bool DontChange() const { return FDontChange; }

 private:
  TFrameBinding& FBinding;
  bool FDontChange = false;
};

inline constexpr int32_t kArrowStyleCount = 7;
// The style list's texts (the constant names), in the order of TdtpArrowStyle.
const std::array<const char*, kArrowStyleCount>& ArrowStyleCaptions();

struct TLineFrameView {
  bool Bound = false;
  // Empty where the bound lines differ.
  std::optional<double> LineWidth;
  std::array<std::optional<int32_t>, 2> Style{};
  std::array<double, 2> ArrowWidth{}, ArrowLength{};
};

class TLineFrameRules {
 public:
  explicit TLineFrameRules(TFrameBinding& binding) : FBinding(binding) {}
  TLineFrameView Refresh() const;
  // Each limited to its range (0..20, 0..10); answers the value written.
  double LineWidthChanged(double value);
  double ArrowWidthChanged(int32_t arrow, double value);
  double ArrowLengthChanged(int32_t arrow, double value);
  void ArrowStyleChanged(int32_t arrow, int32_t style);

 private:
  TFrameBinding& FBinding;
};

// The rounded rectangle's corners (mode rrCorners) or the star's arms and indent (rrStar).
struct TCornerFrameView {
  bool Bound = false;
  double First = 0, Second = 0;
  double FirstMax = 0, SecondMax = 0;
  double FirstMin = 0, SecondMin = 0;
};

class TCornerFrameRules {
 public:
  enum TMode { rrCorners, rrStar };
  TCornerFrameRules(TFrameBinding& binding, TMode mode) : FBinding(binding), FMode(mode) {}
  // A star's refresh also locks its aspect, as a write made after the refresh.
  TCornerFrameView Refresh();
  // Limited to the edit's range; answers the value written (empty for nothing written).
  std::optional<double> FirstChanged(double value) { return changed(true, value); }
  std::optional<double> SecondChanged(double value) { return changed(false, value); }
  bool DontChange() const { return FDontChange; }

 private:
  std::optional<double> changed(bool first, double value);

  TFrameBinding& FBinding;
  TMode FMode;
  TCornerFrameView FLast;
  bool FDontChange = false;
};

// The metafile frame: the aspect lock alone.
void MetafilePreserveAspectClicked(TFrameBinding& binding, bool checked);

}  // namespace vistrel::editors
