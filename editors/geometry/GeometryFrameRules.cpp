/*
 * Turns the events of the geometry frames' controls into writes on the bound shapes, and reads the
 * shapes back as plain view structs. A handler ignores events that arrive while the binding is
 * updating, since those come from the refresh and not from the user. Numeric values are limited
 * first, and the spin edits' handlers return the limited value so that the frame can correct its
 * edit. The polygon handlers, except the one for the aspect, also store the value in the
 * NewPolygon globals, which ApplyNewPolygonStyle gives to an inserted shape. The corner rules take
 * their limits from the last Refresh, so that must come before a change.
 */
#include "editors/geometry/GeometryFrameRules.h"

#include <algorithm>
#include <cmath>

#include "platform/lang/LangManager.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/metafile/dtpExposedMetafile.h"

namespace vistrel::editors {

// These start values are repeated in ResetNewPolygonStyle; change both together, or a reset gives
// another style than a fresh start.
int32_t NewPolygonFillAlpha = 255;
bool NewPolygonUseFill = true;
bool NewPolygonUseOutline = true;
vcl::TColor NewPolygonFillColor = 0xFF0000;
vcl::TColor NewPolygonOutlineColor = 0;
float NewPolygonOutlineWidth = 0.5f;

void ResetNewPolygonStyle() {
  NewPolygonFillAlpha = 255;
  NewPolygonUseFill = true;
  NewPolygonUseOutline = true;
  NewPolygonFillColor = 0xFF0000;
  NewPolygonOutlineColor = 0;
  NewPolygonOutlineWidth = 0.5f;
}

void ApplyNewPolygonStyle(TdtpPolygonShape* shape) {
  if (!shape) return;
  // The limit comes before the cast because the global is signed: -1 would otherwise become
  // 4294967295.
  shape->SetFillAlpha(static_cast<uint32_t>(std::clamp(NewPolygonFillAlpha, 0, 255)));
  shape->SetUseFill(NewPolygonUseFill);
  shape->SetUseOutline(NewPolygonUseOutline);
  shape->SetFillColor(NewPolygonFillColor);
  shape->SetOutlineColor(NewPolygonOutlineColor);
  shape->SetOutlineWidth(NewPolygonOutlineWidth);
}

namespace {

// A count of 3 turns "Star" into "Star (3)"; one shape or none leaves the title bare.
std::string withCount(const std::string& title, int32_t count) {
  if (count <= 1) return title;
  return title + " (" + std::to_string(count) + ")";
}

// Each bound shape of class T in order; other classes are skipped.
template <class T, class F>
void writeEach(TFrameBinding& binding, F&& write) {
  // The callback holds write by reference, so it is valid only while this call runs. A write that
  // must happen later has to capture its own values, as the star's aspect lock does.
  binding.Change([&write](TdtpShape& shape) {
    if (auto* s = dynamic_cast<T*>(&shape)) write(*s);
  });
}

}  // namespace

double ClampToRange(double value, double min, double max) {
  // NaN compares false with both limits, so std::clamp would hand it back and it would reach the
  // shapes. The clamp also needs min to be no greater than max.
  if (std::isnan(value)) return min;
  return std::clamp(value, min, max);
}

std::string GeometryFrameTitle(const TFrameBinding& binding) {
  const TdtpShape* first = binding.GetShapes(0);
  if (!first) return {};
  static constexpr std::pair<const char*, const char*> kTitles[] = {
      {"TdtpEllipseShape", "acShapeAddEllipse.Caption"},     {"TdtpRectangleShape", "acShapeAddRectangle.Caption"},
      {"TdtpRoundRectShape", "acShapeAddRoundRect.Caption"}, {"TdtpTriangleShape", "acShapeAddTriangle.Caption"},
      {"TdtpStarShape", "acShapeAddStar.Caption"},           {"TdtpLineShape", "acShapeAddLine.Caption"}};
  std::string title = " ";
  // The class name is compared exactly, so a derived class does not take its parent's caption. A
  // class missing from the table keeps the blank, and three such shapes give the blank followed by
  // " (3)".
  for (const auto& [className, constant] : kTitles)
    if (first->ClassName() == className) title = lang::LangConstant(constant);
  return withCount(title, binding.ShapeCount());
}

std::string MetafileFrameTitle(const TFrameBinding& binding) {
  if (binding.ShapeCount() <= 1) return lang::LangConstant("acShapeAddMeta.Caption");
  return lang::LangFormat("frexposedmetafile.Items", {lang::LangConstant("acShapeAddMeta.Caption"),
                                                       static_cast<int64_t>(binding.ShapeCount())});
}

// ---------------------------------------------------------------------------------------------

TPolygonFrameView TPolygonFrameRules::Refresh() const {
  TPolygonFrameView view;
  // The title is set before the class test, so a view that is not Bound can still carry one.
  view.Title = GeometryFrameTitle(FBinding);
  const auto* first = dynamic_cast<const TdtpPolygonShape*>(FBinding.GetShapes(0));
  if (!first) return view;
  view.Bound = true;
  view.UseFill = first->GetUseFill();
  view.UseOutline = first->GetUseOutline();
  view.FillColor = first->GetFillColor();
  view.OutlineColor = first->GetOutlineColor();
  // The limit is applied while the value is still unsigned; casting first could turn a large alpha
  // negative.
  view.FillAlpha = static_cast<int32_t>(std::min<uint32_t>(first->GetFillAlpha(), 255));
  view.OutlineWidth = first->GetOutlineWidth();
  view.PreserveAspect = first->GetPreserveAspect();
  return view;
}

void TPolygonFrameRules::UseFillClicked(bool checked) {
  if (FBinding.IsUpdating()) return;
  // The style is remembered before the write and does not depend on it, so the choice also counts
  // for new shapes when no polygon is bound.
  NewPolygonUseFill = checked;
  writeEach<TdtpPolygonShape>(FBinding, [checked](TdtpPolygonShape& s) { s.SetUseFill(checked); });
}

void TPolygonFrameRules::UseOutlineClicked(bool checked) {
  if (FBinding.IsUpdating()) return;
  NewPolygonUseOutline = checked;
  writeEach<TdtpPolygonShape>(FBinding, [checked](TdtpPolygonShape& s) { s.SetUseOutline(checked); });
}

void TPolygonFrameRules::FillColorChanged(vcl::TColor color) {
  if (FBinding.IsUpdating()) return;
  NewPolygonFillColor = color;
  writeEach<TdtpPolygonShape>(FBinding, [color](TdtpPolygonShape& s) { s.SetFillColor(color); });
}

void TPolygonFrameRules::OutlineColorChanged(vcl::TColor color) {
  if (FBinding.IsUpdating()) return;
  NewPolygonOutlineColor = color;
  writeEach<TdtpPolygonShape>(FBinding, [color](TdtpPolygonShape& s) { s.SetOutlineColor(color); });
}

void TPolygonFrameRules::FillAlphaChanged(int32_t position) {
  if (FBinding.IsUpdating()) return;
  const int32_t alpha = std::clamp(position, 0, 255);
  NewPolygonFillAlpha = alpha;
  // A track bar sends many values in one drag, so this goes through ContinuousChange and not
  // through writeEach, whose Change would make a step of each tick.
  FBinding.ContinuousChange([alpha](TdtpShape& shape) {
    if (auto* s = dynamic_cast<TdtpPolygonShape*>(&shape)) s->SetFillAlpha(static_cast<uint32_t>(alpha));
  });
}

double TPolygonFrameRules::OutlineWidthChanged(double value) {
  const double width = ClampToRange(value, 0, 10);
  // The limited width is returned even when nothing is written, so the caller can compare it with
  // what the edit shows.
  if (FBinding.IsUpdating() || FDontChange) return width;
  // The write can bring a refresh back into the frame. While the flag is held, the frame leaves
  // the outline edit alone, and a nested call of this handler ends at the test above.
  TFlagHold hold(FDontChange);
  NewPolygonOutlineWidth = static_cast<float>(width);
  writeEach<TdtpPolygonShape>(FBinding, [width](TdtpPolygonShape& s) { s.SetOutlineWidth(static_cast<float>(width)); });
  return width;
}

void TPolygonFrameRules::PreserveAspectClicked(bool checked) {
  if (FBinding.IsUpdating()) return;
  // The aspect lock has no NewPolygon global, so it affects the bound shapes alone.
  writeEach<TdtpPolygonShape>(FBinding, [checked](TdtpPolygonShape& s) { s.SetPreserveAspect(checked); });
}

// ---------------------------------------------------------------------------------------------

const std::array<const char*, kArrowStyleCount>& ArrowStyleCaptions() {
  static const std::array<const char*, kArrowStyleCount> captions{
      "frlineshape.NoArrow", "frlineshape.Arrow",      "frlineshape.OpenArrow", "frlineshape.StealthArrow",
      "frlineshape.Diamond", "frlineshape.Oval",       "frlineshape.Rectangle"};
  return captions;
}

TLineFrameView TLineFrameRules::Refresh() const {
  TLineFrameView view;
  const auto* first = dynamic_cast<const TdtpLineShape*>(FBinding.GetShapes(0));
  if (!first) return view;
  view.Bound = true;
  view.LineWidth = first->GetLineWidth();
  for (int32_t a = 0; a < 2; ++a) {
    // The arrows are used here without a null test, so a line must have both, 0 and 1.
    const TdtpArrow* arrow = first->GetArrows(a);
    view.Style[static_cast<size_t>(a)] = static_cast<int32_t>(arrow->GetStyle());
    view.ArrowWidth[static_cast<size_t>(a)] = arrow->GetWidth();
    view.ArrowLength[static_cast<size_t>(a)] = arrow->GetLength();
  }
  for (int32_t i = 1; i < FBinding.ShapeCount(); ++i) {
    const auto* line = dynamic_cast<const TdtpLineShape*>(FBinding.GetShapes(i));
    if (!line) continue;
    // Each line is compared with the first one and not with the view, so a field once emptied
    // stays empty: widths 1, 2, 1 end as no value. Arrow widths and lengths are not compared; the
    // view keeps those of the first line.
    if (line->GetLineWidth() != first->GetLineWidth()) view.LineWidth.reset();
    for (int32_t a = 0; a < 2; ++a)
      if (line->GetArrows(a)->GetStyle() != first->GetArrows(a)->GetStyle()) view.Style[static_cast<size_t>(a)].reset();
  }
  return view;
}

double TLineFrameRules::LineWidthChanged(double value) {
  const double width = ClampToRange(value, 0, 20);
  // During a refresh only the limiting happens: 25 still returns 20, but no line is written.
  if (!FBinding.IsUpdating())
    writeEach<TdtpLineShape>(FBinding, [width](TdtpLineShape& s) { s.SetLineWidth(static_cast<float>(width)); });
  return width;
}

double TLineFrameRules::ArrowWidthChanged(int32_t arrow, double value) {
  const double width = ClampToRange(value, 0, 10);
  if (!FBinding.IsUpdating())
    writeEach<TdtpLineShape>(FBinding, [arrow, width](TdtpLineShape& s) {
      if (TdtpArrow* a = s.GetArrows(arrow)) a->SetWidth(static_cast<float>(width));
    });
  return width;
}

double TLineFrameRules::ArrowLengthChanged(int32_t arrow, double value) {
  const double length = ClampToRange(value, 0, 10);
  if (!FBinding.IsUpdating())
    writeEach<TdtpLineShape>(FBinding, [arrow, length](TdtpLineShape& s) {
      if (TdtpArrow* a = s.GetArrows(arrow)) a->SetLength(static_cast<float>(length));
    });
  return length;
}

void TLineFrameRules::ArrowStyleChanged(int32_t arrow, int32_t style) {
  // The index is cast straight to TdtpArrowStyle, so it has to be in range. The test also drops
  // -1, which the combo box reports when it has no selection.
  if (FBinding.IsUpdating() || style < 0 || style >= kArrowStyleCount) return;
  writeEach<TdtpLineShape>(FBinding, [arrow, style](TdtpLineShape& s) {
    if (TdtpArrow* a = s.GetArrows(arrow)) a->SetStyle(static_cast<TdtpArrowStyle>(style));
  });
}

// ---------------------------------------------------------------------------------------------

TCornerFrameView TCornerFrameRules::Refresh() {
  TCornerFrameView view;
  TdtpShape* first = FBinding.GetShapes(0);
  if (FMode == rrCorners) {
    if (auto* r = dynamic_cast<TdtpRoundRectShape*>(first)) {
      // The fields are filled by position: bound, both values, both maxima, both minima. The
      // corners therefore run from 0 to the shape's own width and height.
      view = {true, r->GetCornerWidth(), r->GetCornerHeight(), r->GetDocWidth(), r->GetDocHeight(), 0, 0};
    }
  } else if (auto* star = dynamic_cast<TdtpStarShape*>(first)) {
    // In the same order, a star has 4 to 20 arms and an indent of 1 to 99.
    view = {true, star->GetStarRamiona(), star->GetStarInner(), 20, 99, 4, 1};
    // The lock is a write of its own, made once the refresh is over.
    if (!star->GetPreserveAspect())
      FBinding.ChangeAfterRefresh([star](TdtpShape& shape) {
        // The deferred write visits the bound shapes, so the pointer is compared to reach only the
        // star that was read. Other stars keep their aspect setting.
        if (&shape == star) star->SetPreserveAspect(true);
      });
  }
  // The view is kept because changed takes its limits from it; until a Refresh has bound a shape,
  // changed writes nothing.
  FLast = view;
  return view;
}

std::optional<double> TCornerFrameRules::changed(bool first, double value) {
  if (FBinding.IsUpdating() || FDontChange || !FLast.Bound) return std::nullopt;
  TFlagHold hold(FDontChange);
  // The limits are those of the first shape and hold for all the others: if it is 40 wide, a
  // corner width of 50 becomes 40 on every bound rounded rectangle, wider ones included.
  const double v = first ? ClampToRange(value, FLast.FirstMin, FLast.FirstMax)
                         : ClampToRange(value, FLast.SecondMin, FLast.SecondMax);
  const auto f = static_cast<float>(v);
  if (FMode == rrCorners)
    writeEach<TdtpRoundRectShape>(FBinding, [first, f](TdtpRoundRectShape& s) {
      if (first)
        s.SetCornerWidth(f);
      else
        s.SetCornerHeight(f);
    });
  else
    writeEach<TdtpStarShape>(FBinding, [first, f](TdtpStarShape& s) {
      // Arms and indent are stored as whole numbers. The limits are whole too, so rounding cannot
      // leave the range.
      if (first)
        s.SetStarRamiona(std::round(f));
      else
        s.SetStarInner(std::round(f));
    });
  return v;
}

void MetafilePreserveAspectClicked(TFrameBinding& binding, bool checked) {
  if (binding.IsUpdating()) return;
  writeEach<TdtpExposedMetafile>(binding, [checked](TdtpExposedMetafile& s) { s.SetPreserveAspect(checked); });
}

}  // namespace vistrel::editors
