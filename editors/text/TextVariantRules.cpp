/*
 * Reads bound text shapes into plain view structs and writes the user's edits back to them. Each
 * Refresh describes the first bound shape, with further ones looked at where texts may differ; the
 * edit handlers check each shape's class before casting, so a mixed selection passes through
 * unharmed. Most writes go through FBinding, while stacking works on the document's selection. The
 * polygon and memo Refresh also reset flags that later decide whether typed text may be written,
 * so a Refresh has to come between a change of binding and the next edit.
 */
#include "editors/text/TextVariantRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "editors/ShapeFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows1252.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace vistrel::editors {
namespace {

// The cast is unchecked: callers first make sure of the class with isPolygonText or IsMemoShape.
TdtpTextBaseShape& text(TdtpShape& shape) { return static_cast<TdtpTextBaseShape&>(shape); }

// Accepts descendants too, unlike the exact ClassName comparison that decides GapVisible.
bool isPolygonText(const TdtpShape& shape) { return shape.InheritsFrom("TdtpPolygonText"); }

// The whole number a position shows: halves to even, as the up-downs and track bars round.
int32_t roundPosition(double value, int32_t low, int32_t high) {
  // NaN and the infinities have no whole number to convert to, so they show as the low end.
  if (!std::isfinite(value)) return low;
  // Clamped while still a double, because converting an out-of-range double to int32_t is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::clamp(std::nearbyint(value), double(low), double(high)));
}

// One wave property of a wavy text.
float waveValue(const TdtpWavyText& shape, TWaveEdit edit) {
  switch (edit) {
    case TWaveEdit::weXLen: return shape.GetWaveX().GetWaveLength();
    case TWaveEdit::weXAmp: return shape.GetWaveX().GetAmplitude();
    case TWaveEdit::weXOfs: return shape.GetWaveX().GetWaveShift();
    case TWaveEdit::weYLen: return shape.GetWaveY().GetWaveLength();
    case TWaveEdit::weYAmp: return shape.GetWaveY().GetAmplitude();
    case TWaveEdit::weYOfs: return shape.GetWaveY().GetWaveShift();
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

void setWaveValue(TdtpWavyText& shape, TWaveEdit edit, float value) {
  switch (edit) {
    case TWaveEdit::weXLen: shape.GetWaveX().SetWaveLength(value); break;
    case TWaveEdit::weXAmp: shape.GetWaveX().SetAmplitude(value); break;
    case TWaveEdit::weXOfs: shape.GetWaveX().SetWaveShift(value); break;
    case TWaveEdit::weYLen: shape.GetWaveY().SetWaveLength(value); break;
    case TWaveEdit::weYAmp: shape.GetWaveY().SetAmplitude(value); break;
    case TWaveEdit::weYOfs: shape.GetWaveY().SetWaveShift(value); break;
  }
}

}  // namespace

std::string ActionFrameTitle(const char* actionConstant, int32_t count) {
  // Three shapes give the caption followed by " (3)"; one shape gives the caption alone.
  std::string title = lang::LangConstant(actionConstant);
  if (count > 1) title += rtl::Format(" (%d)", count);
  return title;
}

bool IsMemoShape(const TdtpShape& shape) {
  return shape.InheritsFrom("TdtpPolygonMemo") || shape.InheritsFrom("TdtpMemoShape");
}

// --- TPolygonTextRules ----------------------------------------------------------------------------

TPolygonTextView TPolygonTextRules::Refresh(const char* titleAction) {
  TPolygonTextView view;
  // Cleared before the early returns, so a difference found in an earlier selection can't block
  // typing in this one.
  FTextsDiffer = false;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.Title = ActionFrameTitle(titleAction, count);
  TdtpShape& first = *FBinding.GetShapes(0);
  // Stacking needs at least two shapes, and a single one of any other class, even a descendant,
  // hides the gap edit.
  bool allPlain = count >= 2;
  for (TdtpShape* shape : FBinding.Shapes())
    if (shape->ClassName() != "TdtpPolygonText") allPlain = false;
  view.GapVisible = allPlain;
  if (!isPolygonText(first)) return view;
  view.Text = text(first).GetText();
  // Comparing each with the first is enough to find any difference. Shapes that are no polygon
  // text are passed over.
  for (int32_t i = 1; i < count; ++i) {
    TdtpShape& other = *FBinding.GetShapes(i);
    if (isPolygonText(other) && text(other).GetText() != view.Text) FTextsDiffer = true;
  }
  if (FTextsDiffer) {
    view.Text.clear();
    view.TextEnabled = false;
  }
  // The shape's name alone makes it a calendar text. The year is matched against the shape's own
  // text, since view.Text may just have been cleared: "2024" gives index 24, and a text that is no
  // year of the list leaves -1.
  if (first.GetName() == "Year") {
    view.YearVisible = true;
    const std::string year = rtl::Utf16ToUtf8(text(first).GetText());
    for (int32_t y = kFirstYear; y <= kLastYear; ++y)
      if (year == std::to_string(y)) view.YearIndex = y - kFirstYear;
  } else if (first.GetName() == "Month") {
    view.MonthVisible = true;
    // The month is found by its zero-based tag, not by its text, so it is still recognised when
    // the names are in another language. With twelve names, tag 11 is the last month and 12 leaves
    // -1.
    const int32_t tag = first.GetTag();
    if (tag >= 0 && tag < static_cast<int32_t>(FMonthNames.size())) view.MonthIndex = tag;
  }
  return view;
}

void TPolygonTextRules::TextChanged(const std::u16string& value) {
  // The flag dates from the last Refresh; the edit was emptied then, and its content stands for
  // none of the shapes.
  if (FTextsDiffer) return;
  FBinding.Change([&value](TdtpShape& shape) {
    if (isPolygonText(shape)) text(shape).SetText(value);
  });
}

std::u16string TPolygonTextRules::SymbolText(uint8_t code) {
  // Control codes stop here; bytes undefined in the code page come back without a character below.
  // The same byte depends on the language: 0xB9 is "ą" in code page 1250 and "¹" in 1252.
  if (code < 0x20) return {};
  const std::optional<char16_t> c = rtl::AnsiToUnicode(code, rtl::AnsiCodePageOfLanguage(lang::LangManager().LanguageId()));
  return c ? std::u16string(1, *c) : std::u16string();
}

void TPolygonTextRules::GapChanged(double gap) {
  TdtpDocument* doc = FBinding.Document();
  if (!doc || !std::isfinite(gap)) return;
  // Sorted by the top as its key text writes it, 7 significant digits: tops that print alike
  // stand as equal and keep their order in the page.
  struct TKeyed {
    double Top;
    TdtpShape* Shape;
  };
  std::vector<TKeyed> keyed;
  for (int32_t i = 0; i < doc->GetShapeCount(); ++i)
    if (TdtpShape* shape = doc->GetShapes(i); shape && shape->GetSelected()) {
      // The top is read back from the printed key after the bracket, which drops the digits beyond
      // the seventh: 100.00001 and 100.00002 both become 100. The index in front takes no part in
      // the comparison.
      const std::string key = rtl::Format("%d(%.7g)", shape->GetIndex(), double(shape->GetDocTop()));
      const size_t open = key.find('(');
      keyed.push_back({std::strtod(key.c_str() + open + 1, nullptr), shape});
    }
  // The shapes were collected in page order, and only a stable sort keeps that order among equal
  // tops.
  std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) { return a.Top < b.Top; });
  TdtpDocument::TUndoGuard group(*doc);
  // Runs from the top down, because each step reads the position the shape above has just been
  // given. Tops 10, 12 and 30 with heights of 5 and a gap of 2 become 10, 17 and 24.
  for (size_t i = 1; i < keyed.size(); ++i) {
    const TdtpShape& above = *keyed[i - 1].Shape;
    keyed[i].Shape->SetDocTop(static_cast<float>(above.GetDocTop() + double(above.GetDocHeight()) + gap));
  }
}

void TPolygonTextRules::YearChosen(int32_t index) {
  TdtpShape* first = FBinding.GetShapes(0);
  // Only the first bound shape is written. An index of -1, as a list without a choice gives, is
  // ignored, and so is a choice arriving while the binding is updating.
  if (FBinding.IsUpdating() || !first || !isPolygonText(*first) || index < 0 || index > kLastYear - kFirstYear) return;
  TFrameBinding::TChangeGuard change(FBinding);
  text(*first).SetText(rtl::Utf8ToUtf16(std::to_string(kFirstYear + index)));
}

void TPolygonTextRules::MonthChosen(int32_t index) {
  TdtpShape* first = FBinding.GetShapes(0);
  if (FBinding.IsUpdating() || !first || !isPolygonText(*first) || index < 0 ||
      index >= static_cast<int32_t>(FMonthNames.size()))
    return;
  TFrameBinding::TChangeGuard change(FBinding);
  // Tag and text are written together: Refresh picks the list entry by the tag, while the text is
  // what the shape shows.
  first->SetTag(index);
  text(*first).SetText(rtl::Utf8ToUtf16(FMonthNames[static_cast<size_t>(index)]));
}

// --- TCurvedTextRules -----------------------------------------------------------------------------

TCurvedTextView TCurvedTextRules::Refresh() const {
  TCurvedTextView view;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.Title = ActionFrameTitle("acShapeAddPolygonText.Caption", count);
  TdtpShape& first = *FBinding.GetShapes(0);
  if (!first.InheritsFrom("TdtpCurvedText")) return view;
  const auto& curved = static_cast<const TdtpCurvedText&>(first);
  // An angle of 12.5 puts the track bar at 12, while AngleText is made from the unrounded value.
  view.TrackPosition = roundPosition(curved.GetCurveAngle(), -179, 179);
  view.AngleText = ShortestSingleText(curved.GetCurveAngle());
  view.Perspective = curved.GetTransformMethod() == tmPoints;
  return view;
}

void TCurvedTextRules::TrackChanged(int32_t position) {
  if (FBinding.IsUpdating()) return;
  // Held to the same range as the typed angle, so both controls can show whatever the other
  // writes.
  const auto angle = static_cast<float>(std::clamp(position, -179, 179));
  FBinding.ContinuousChange([angle](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpCurvedText")) static_cast<TdtpCurvedText&>(shape).SetCurveAngle(angle);
  });
}

std::optional<double> TCurvedTextRules::AngleChanged(std::optional<double> value) {
  // An edit holding no number leaves the angle alone, as does a change that comes during the
  // typing hold.
  if (FBinding.IsUpdating() || FDontChange || !value) return std::nullopt;
  const double v = std::clamp(*value, -179.0, 179.0);
  const auto angle = static_cast<float>(v);
  FBinding.Change([angle](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpCurvedText")) static_cast<TdtpCurvedText&>(shape).SetCurveAngle(angle);
  });
  // Typing 200 writes 179 and answers 179 for the edit to show; 45 answers nothing, leaving the
  // user's text as it stands.
  if (v != *value) return v;
  return std::nullopt;
}

std::optional<double> TCurvedTextRules::AngleKeyDown(int32_t key, std::optional<double> value) {
  // Until the key releases the hold nothing is written; then the value goes the same way as any
  // other change.
  if (!ReleasesTypingHold(key, FDontChange)) return std::nullopt;
  return AngleChanged(value);
}

std::optional<double> TCurvedTextRules::AngleSpin(std::optional<double> value, bool up) {
  if (FBinding.IsUpdating()) return std::nullopt;
  // An empty edit counts as 0, so a step up gives 1. The stepped value is answered even when it
  // was in range, as the edit doesn't hold it yet; a step up from 179 answers 179 again.
  const double next = value.value_or(0.0) + (up ? 1 : -1);
  if (std::optional<double> shows = AngleChanged(next)) return shows;
  return next;
}

void TCurvedTextRules::PerspectiveClicked(bool checked) {
  const TTransformMethod method = checked ? tmPoints : tmGlyphs;
  FBinding.Change([method](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpCurvedText")) static_cast<TdtpCurvedText&>(shape).SetTransformMethod(method);
  });
}

// --- TWavyTextRules -------------------------------------------------------------------------------

std::optional<double> ParseLocaleNumber(const std::string& input, char decimalPoint) {
  std::string t = rtl::Trim(input);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  if (t[0] == '+' || t[0] == '-') i = 1;
  bool digits = false, point = false;
  // Exponents, inner blanks, thousands separators and a second sign all end in a refusal. With a
  // decimal comma "+1,5" is rewritten to "+1.5", and "1.5" is refused.
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] >= '0' && t[k] <= '9') {
      digits = true;
    } else if (t[k] == decimalPoint && !point) {
      point = true;
      t[k] = '.';
    } else {
      return std::nullopt;
    }
  }
  // A lone sign or decimal point gets this far and is no number.
  if (!digits) return std::nullopt;
  // std::from_chars accepts a leading minus but no plus.
  if (t[0] == '+') t.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  // Digits too many for a double are reported as out of range and refused too.
  if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

TWavyTextView TWavyTextRules::Refresh() const {
  TWavyTextView view;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.Title = ActionFrameTitle("acShapeAddWavyText.Caption", count);
  TdtpShape& first = *FBinding.GetShapes(0);
  if (!first.InheritsFrom("TdtpWavyText")) return view;
  // The clamp affects only what is shown: a wavelength of 250 appears as 100 and stays 250 in the
  // shape.
  for (int32_t e = 0; e < kWaveEditCount; ++e)
    view.Positions[static_cast<size_t>(e)] =
        roundPosition(waveValue(static_cast<const TdtpWavyText&>(first), static_cast<TWaveEdit>(e)), 0, kWaveMax);
  return view;
}

TWaveWrite TWavyTextRules::EditExit(TWaveEdit edit, const std::string& value, char decimalPoint) {
  if (rtl::Trim(value).empty()) return TWaveWrite::wwEmpty;
  const std::optional<double> number = ParseLocaleNumber(value, decimalPoint);
  if (!number) return TWaveWrite::wwNotANumber;
  // Out-of-range numbers are pulled in, not refused: -5 writes 0 and 250 writes 100. Fractions are
  // kept, so 12.5 is written although Refresh then shows 12.
  const auto v = static_cast<float>(std::clamp(*number, 0.0, double(kWaveMax)));
  FBinding.Change([edit, v](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpWavyText")) setWaveValue(static_cast<TdtpWavyText&>(shape), edit, v);
  });
  return TWaveWrite::wwWritten;
}

// --- TMemoRules -----------------------------------------------------------------------------------

TMemoView TMemoRules::Refresh() {
  TMemoView view;
  // What the edit shows next comes from the shapes, so leaving it untouched must write nothing;
  // otherwise one memo's text would spread over the others.
  FEdited = false;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.Title = ActionFrameTitle("acShapeAddMemo.Caption", count);
  TdtpShape& first = *FBinding.GetShapes(0);
  if (!IsMemoShape(first)) return view;
  const TdtpTextBaseShape& memo = text(first);
  view.Text = memo.GetText();
  // The inverse of LineHeightChanged: 1.3 shows as 3, the rounding removing the float's error.
  // During that method's own write the value stays empty, so the edit isn't overwritten.
  if (!FDontChange) view.LineHeight = std::nearbyint((double(memo.GetLineHeight()) - 1) * 10);
  view.WordWrap = memo.GetWordWrap();
  view.Alignment = memo.GetAlignment();
  view.AutoSize = memo.GetAutoSize();
  for (int32_t i = 1; i < count; ++i) {
    TdtpShape& other = *FBinding.GetShapes(i);
    // Each further memo of another text is shown in turn: the edit ends on the last one's.
    if (IsMemoShape(other) && text(other).GetText() != view.Text) view.Text = text(other).GetText();
  }
  return view;
}

void TMemoRules::TextExit(const std::u16string& value) {
  if (FBinding.IsUpdating() || !FEdited) return;
  FBinding.Change([&value](TdtpShape& shape) {
    if (IsMemoShape(shape)) text(shape).SetText(value);
  });
}

void TMemoRules::WordWrapClicked(bool value) {
  FBinding.Change([value](TdtpShape& shape) {
    if (IsMemoShape(shape)) text(shape).SetWordWrap(value);
  });
}

void TMemoRules::AutoSizeClicked(bool value) {
  FBinding.Change([value](TdtpShape& shape) {
    if (IsMemoShape(shape)) text(shape).SetAutoSize(value);
  });
}

void TMemoRules::AlignmentChanged(int32_t index) {
  // The clamp keeps the cast within 0..2; an index of -1 becomes 0.
  const auto value = static_cast<TAlignment>(std::clamp(index, 0, 2));
  FBinding.Change([value](TdtpShape& shape) {
    if (IsMemoShape(shape)) text(shape).SetAlignment(value);
  });
}

std::optional<double> TMemoRules::LineHeightChanged(std::optional<double> value) {
  if (FDontChange || FBinding.IsUpdating() || !value) return std::nullopt;
  // While held, a nested call returns at the check above and Refresh leaves LineHeight empty.
  TFlagHold hold(FDontChange);
  // Whole steps only: 2.6 becomes 3 and a line height of 1.3, while 14 becomes 10 and 2.0.
  const double v = std::clamp(std::nearbyint(*value), -3.0, 10.0);
  const auto lineHeight = static_cast<float>(1 + v / 10);
  FBinding.Change([lineHeight](TdtpShape& shape) {
    if (!IsMemoShape(shape)) return;
    TdtpTextBaseShape& memo = text(shape);
    memo.SetLineHeight(lineHeight);
    // The nudge lays the text out anew; the spacing comes back as it was.
    const float spacing = memo.GetWordSpacing();
    memo.SetWordSpacing(spacing - 0.01f);
    memo.SetWordSpacing(spacing);
  });
  // Rounding counts as a difference too, so 2.6 answers 3.
  if (v != *value) return v;
  return std::nullopt;
}

}  // namespace vistrel::editors
