/*
 * Converts between the shapes' millimetres and the numbers the user sees, and decides which edits
 * reach the shapes. Refresh reads the bound shapes into one view. EditChanged is the way back, and
 * both EditKeyDown and Spin end in it, so its guards and range checks apply to typing and spinning
 * alike. It writes nothing while the binding is updating or FDontChange, the typing hold, is set.
 * Alpha takes a separate path that ignores the typing hold.
 */
#include "editors/ShapeFrameRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::editors {
namespace {

bool isLength(TShapeEdit edit) { return edit != TShapeEdit::seAngle; }

float lengthOf(const TdtpShape& shape, TShapeEdit edit) {
  switch (edit) {
    case TShapeEdit::seLeft: return shape.GetDocLeft();
    case TShapeEdit::seTop: return shape.GetDocTop();
    case TShapeEdit::seWidth: return shape.GetDocWidth();
    case TShapeEdit::seHeight: return shape.GetDocHeight();
    case TShapeEdit::seAngle: return shape.GetDocAngle();
  }
  return 0;
}

bool isStar(const TdtpShape& shape) { return shape.InheritsFrom("TdtpStarShape"); }

// Width over height of a shape whose aspect ratio is locked; 0 when it is free (or has no size).
float keptAspect(const TdtpShape& shape) {
  if (!shape.GetPreserveAspect() || !(shape.GetDocWidth() > 0) || !(shape.GetDocHeight() > 0)) return 0;
  return shape.GetDocWidth() / shape.GetDocHeight();
}

}  // namespace

// Takes the whole text or nothing: "12,5" gives 12.5, while "1,234.5" becomes "1.234.5", stops at
// the second point and is refused, as is "1e3" because the fixed format takes no exponent.
std::optional<double> ParseDecimalText(const std::string& text) {
  std::string t = rtl::Trim(text);
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return std::nullopt;
  if (t.front() == '+') t.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string DecimalText(double value, int32_t decimals) {
  std::string text = rtl::Format("%.*f", std::clamp(decimals, 0, 18), value);
  // A small negative can round to "-0.00", as -0.004 does at two decimals; dropping the sign makes
  // it "0.00".
  if (std::stod(text) == 0 && text.front() == '-') text.erase(0, 1);
  return text;
}

std::string ShortestSingleText(double value) {
  char text[32];
  // Narrowed to float first, or the shortest text of the double would show digits such as
  // 45.599998474121094.
  const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
  std::string s(text, end);
  return s == "-0" ? "0" : s;
}

TShapeFrameRules::TShapeFrameRules(TFrameBinding& binding, const TFrameState& state)
    : FBinding(binding), FState(state) {}

TShapeFrameView TShapeFrameRules::Refresh(const std::string& tabCaption) const {
  TShapeFrameView view;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  const TDisplayUnits units = FState.FrameUnits();
  const TdtpShape& first = *FBinding.GetShapes(0);
  view.Bound = true;
  view.PositionVisible = first.GetName() != "tlo";
  // A group counts as the shapes it holds.
  int64_t items = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TdtpShape& shape = *FBinding.GetShapes(i);
    // An empty group still counts as one item, so a group of three, an empty group and a line make
    // five.
    items += shape.InheritsFrom("TdtpGroupShape") ? std::max<int32_t>(shape.GetShapeCount(), 1) : 1;
  }
  view.Title = tabCaption + " " + lang::LangFormat("frshape.Items", {items});
  view.LengthDecimals = units.Decimals;
  view.LengthStep = units.Step;
  const auto shown = [&units](const TdtpShape& shape, TShapeEdit edit) -> double {
    if (!isLength(edit)) return lengthOf(shape, edit);
    // Shapes are compared in this rounded form too: at factor 1 and two decimals, 10.001 and
    // 10.002 mm both give 10 and count as equal.
    return static_cast<double>(rtl::DecimalRound(rtl::SingleAsDecimal(lengthOf(shape, edit)) / units.Factor,
                                                 units.Decimals));
  };
  for (int32_t e = 0; e < kShapeEditCount; ++e) view.Values[e] = shown(first, static_cast<TShapeEdit>(e));
  view.Alpha = static_cast<int32_t>(std::min<uint32_t>(first.GetMasterAlpha(), 255));
  view.AlphaText = std::to_string(first.GetMasterAlpha());
  for (int32_t i = 1; i < count; ++i) {
    const TdtpShape& shape = *FBinding.GetShapes(i);
    for (int32_t e = 0; e < kShapeEditCount; ++e)
      if (view.Values[e] && shown(shape, static_cast<TShapeEdit>(e)) != *view.Values[e]) view.Values[e].reset();
    if (std::to_string(shape.GetMasterAlpha()) != view.AlphaText) view.AlphaText = lang::LangConstant("Various");
  }
  return view;
}

std::optional<double> TShapeFrameRules::EditChanged(TShapeEdit edit, std::optional<double> value) {
  if (FBinding.IsUpdating() || FDontChange || !value) return std::nullopt;
  double v = *value;
  std::optional<double> shows;
  if (edit == TShapeEdit::seAngle) {
    // A full turn is turned into 0 before the range test, which would refuse it.
    if (v == 360 || v == -360) {
      v = 0;
      shows = 0.0;
    }
    if (!(v > -360 && v < 360)) return shows;
    FBinding.Change([v](TdtpShape& shape) { shape.DocRotate(static_cast<float>(v)); });
    return shows;
  }
  // The limit is in display units, ends excluded: at factor 10, 999 passes and stands for 9990 mm.
  if (!(v > -1000 && v < 1000)) return std::nullopt;
  const TDisplayUnits units = FState.FrameUnits();
  const auto mm = static_cast<float>(rtl::DecimalRound(static_cast<long double>(v) * units.Factor, units.Decimals));
  // Both sides through the box's setter, which repaints and tells the document; the storing
  // SetDocWidthHeight would change the shape unseen.
  const auto resize = [](TdtpShape& shape, float width, float height) {
    shape.SetDocBounds(shape.GetDocLeft(), shape.GetDocTop(), width, height);
  };
  FBinding.Change([edit, mm, resize](TdtpShape& shape) {
    switch (edit) {
      case TShapeEdit::seLeft: shape.SetDocLeft(mm); break;
      case TShapeEdit::seTop: shape.SetDocTop(mm); break;
      case TShapeEdit::seWidth:
        // A star takes the value for both sides, locked or not. Other shapes use their own ratio:
        // one of 40 by 20 with its aspect locked has ratio 2, so a width of 60 gives 60 by 30.
        if (isStar(shape))
          resize(shape, mm, mm);
        else if (const float ratio = keptAspect(shape); ratio > 0)
          resize(shape, mm, mm / ratio);
        else
          shape.SetDocWidth(mm);
        break;
      case TShapeEdit::seHeight:
        if (isStar(shape))
          resize(shape, mm, mm);
        else if (const float ratio = keptAspect(shape); ratio > 0)
          resize(shape, mm * ratio, mm);
        else
          shape.SetDocHeight(mm);
        break;
      case TShapeEdit::seAngle: break;
    }
  });
  return std::nullopt;
}

std::optional<double> TShapeFrameRules::EditKeyDown(TShapeEdit edit, int32_t key, std::optional<double> value) {
  // The hold is updated before the write, since EditChanged drops values while it is on.
  if (!ReleasesTypingHold(key, FDontChange)) return std::nullopt;
  return EditChanged(edit, value);
}

double TShapeFrameRules::SpinStep(TShapeEdit edit) const {
  const TdtpDocument* doc = FBinding.Document();
  // With a grid of 5 mm and a factor of 10 a length steps by 0.5; the angle takes the same 5 as
  // degrees.
  const double step = doc && doc->GetSnapToGrid() ? doc->GetDefaultGridSize() : 1.0;
  if (!isLength(edit)) return step;
  return step / FState.FrameUnits().Factor;
}

std::optional<double> TShapeFrameRules::Spin(TShapeEdit edit, std::optional<double> value, bool up) {
  if (FBinding.IsUpdating()) return std::nullopt;
  const double step = SpinStep(edit);
  // An edit left empty because the shapes differ starts from 0, so a spin leads them all to one
  // value.
  const double next = value.value_or(0.0) + (up ? step : -step);
  // EditChanged answers a value just for a full turn: 359 plus 1 shows 0 here instead of 360.
  if (std::optional<double> shows = EditChanged(edit, next)) return shows;
  return next;
}

void TShapeFrameRules::AlphaChanged(int32_t position) {
  if (FBinding.IsUpdating()) return;
  // Clamped before the cast, as a negative position would turn into a huge unsigned alpha.
  const auto alpha = static_cast<uint32_t>(std::clamp(position, 0, 255));
  FBinding.ContinuousChange([alpha](TdtpShape& shape) { shape.SetMasterAlpha(alpha); });
}

}  // namespace vistrel::editors
