/*
 * Turns the bound shapes into plain values for the text frames, and the frames' events into writes
 * on those shapes. Writes go through FBinding.Change or a TChangeGuard, and shapes of the wrong
 * kind are passed over. Handlers that test IsUpdating drop events raised while the binding is
 * updating, so that filling the controls isn't taken for user input. The three number edits share
 * one typing hold, and the font name and size chosen last are also kept in two globals that
 * ApplyNewTextStyle gives to new texts.
 */
#include "editors/text/TextFrameRules.h"

#include <algorithm>
#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "editors/ShapeFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::editors {

std::string NewTextFontName = "Tahoma";
float NewTextFontHeightPts = 8.0f;

// The array order is the order of the list and of FieldIndex. It differs from EditNumber: index 5
// is EMAILC with edit number 11, so the two must not be mixed.
const std::array<TContactFieldItem, kContactFieldCount> kContactFields{{
    {"sLabel3", "sDBEdit1", "COMPANY", 1},
    {"sLabel4", "sDBEdit2", "CITY", 2},
    {"sLabel5", "sDBEdit3", "STREET", 3},
    {"sLabel6", "sDBEdit4", "TELEC", 4},
    {"sLabel7", "sDBEdit5", "WWW", 5},
    {"sLabel8", "sDBEdit11", "EMAILC", 11},
    {"sLabel9", "sDBEdit12", "INFO", 12},
    {"sLabel10", "sDBEdit6", "NAME", 6},
    {"sLabel11", "sDBEdit7", "POSI", 7},
    {"sLabel12", "sDBEdit8", "TELEO", 8},
    {"sLabel13", "sDBEdit9", "TELEM", 9},
    {"sLabel14", "sDBEdit10", "EMAILO", 10},
    {"sLabel15", "sDBEdit13", "INFO1", 13},
    {"sLabel16", "sDBEdit14", "INFO2", 14},
}};

namespace {

// The class test has to come before the static_cast, which checks nothing itself. Callers take
// null as "not a text, skip it".
TdtpTextBaseShape* asText(TdtpShape& shape) {
  return IsTextShape(shape) ? static_cast<TdtpTextBaseShape*>(&shape) : nullptr;
}

// Each number edit's range and spin step.
struct TEditRange {
  double Min, Max, Step;
};
// Indexed by TTextEdit, so the rows must keep the enum's order: font height, outline width,
// spacing.
constexpr TEditRange kRanges[] = {{1, 250, 1}, {0, 3, 0.05}, {-1, 5, 0.05}};

const TEditRange& rangeOf(TTextEdit edit) { return kRanges[static_cast<size_t>(edit)]; }

}  // namespace

void ApplyNewTextStyle(TdtpTextBaseShape* shape) {
  if (!shape) return;
  shape->SetFontName(NewTextFontName);
  shape->SetFontHeightPts(NewTextFontHeightPts);
}

void ApplyNewMemoStyle(TdtpPolygonMemo* shape) { ApplyNewTextStyle(shape); }

bool IsTextShape(const TdtpShape& shape) { return shape.InheritsFrom("TdtpTextBaseShape"); }

int32_t ContactFieldIndex(const std::string& shapeName) {
  for (int32_t i = 0; i < kContactFieldCount; ++i)
    if (shapeName == kContactFields[static_cast<size_t>(i)].ShapeName) return i;
  return -1;
}

// A count of 0 gives the single form as well.
std::string FrameTitle(int32_t count, const char* one, const char* several) {
  if (count <= 1) return lang::LangConstant(one);
  return lang::LangFormat(several, {static_cast<int64_t>(count)});
}

TTextFrameRules::TTextFrameRules(TFrameBinding& binding, IContactsPanel& contacts)
    : FBinding(binding), FContacts(contacts) {}

// Takes the text values from the first bound shape, but the field index from the name of the
// focused one. With nothing bound the view keeps its defaults and Bound stays false.
TTextFrameView TTextFrameRules::Refresh() const {
  TTextFrameView view;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.DataTableEnabled = FContacts.Connected();
  TdtpShape& first = *FBinding.GetShapes(0);
  const TdtpDocument* doc = FBinding.Document();
  const TdtpShape* focused = doc && doc->GetFocusedShape() ? doc->GetFocusedShape() : &first;
  for (const TContactFieldItem& item : kContactFields)
    view.FieldItems.push_back(lang::LangConstant(std::string(item.Label) + ".Caption"));
  view.FieldIndex = ContactFieldIndex(focused->GetName());
  const TdtpTextBaseShape* text = asText(first);
  if (text) {
    view.IsText = true;
    view.OutlineColor = text->GetFontOutlineColor();
    view.Outline = text->GetFontUseOutline();
    // The outline's colour and width can be edited just while the outline is on.
    view.OutlineControlsEnabled = view.Outline;
    view.OutlineWidth = text->GetFontOutlineWidth();
    view.FontHeightPts = text->GetFontHeightPts();
    view.Spacing = text->GetCharacterSpacing();
    // Tag 1 is the mark bindField leaves on a shape tied to a contact field; the shape's name
    // tells which field.
    view.DataTableChecked = text->GetTag() == 1;
    const uint32_t style = text->GetFontStyle();
    view.Bold = (style & cTextBold) != 0;
    view.Italic = (style & cTextItalic) != 0;
    view.Underline = (style & cTextUnderline) != 0;
    view.StrikeOut = (style & cTextStrikeOut) != 0;
    view.Alignment = text->GetAlignment();
    view.FontName = text->GetFontName();
    view.FontColor = text->GetFontColor();
  } else {
    view.DataTableChecked = first.GetTag() == 1;
  }
  // The list shows when the shape is bound to a field and the contacts panel is connected.
  view.FieldListVisible = view.DataTableChecked && view.DataTableEnabled;
  view.FieldListEnabled = view.DataTableChecked;
  // One text with another font is enough to turn the name into a blank, and no later shape turns
  // it back.
  for (int32_t i = 1; i < count; ++i)
    if (const TdtpTextBaseShape* other = asText(*FBinding.GetShapes(i)); other && other->GetFontName() != view.FontName)
      view.FontName = " ";
  return view;
}

void TTextFrameRules::FontNameChanged(const std::string& name) {
  if (FBinding.IsUpdating()) return;
  // Remembered even when none of the bound shapes is a text.
  NewTextFontName = name;
  FBinding.Change([&name](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape)) text->SetFontName(name);
  });
}

// A font height of 300 is written as 250 and answered as 250 so that the edit corrects itself; 12
// is written and answered with nothing, which leaves the edit's text alone.
std::optional<double> TTextFrameRules::EditChanged(TTextEdit edit, std::optional<double> value) {
  if (FBinding.IsUpdating() || FDontChange || !value) return std::nullopt;
  const TEditRange& range = rangeOf(edit);
  const double v = std::clamp(*value, range.Min, range.Max);
  const auto single = static_cast<float>(v);
  if (edit == TTextEdit::teFontHeight) NewTextFontHeightPts = single;
  FBinding.Change([edit, single](TdtpShape& shape) {
    TdtpTextBaseShape* text = asText(shape);
    if (!text) return;
    switch (edit) {
      case TTextEdit::teFontHeight: text->SetFontHeightPts(single); break;
      case TTextEdit::teOutlineWidth: text->SetFontOutlineWidth(single); break;
      case TTextEdit::teSpacing: text->SetCharacterSpacing(single); break;
    }
  });
  // Compares the double, not the float that was written: 0.15 changes slightly as a float and
  // would look like a corrected value.
  if (v != *value) return v;
  return std::nullopt;
}

// ReleasesTypingHold works on the hold shared by the three edits. While it answers false the typed
// value stays in the edit and no shape is touched.
std::optional<double> TTextFrameRules::EditKeyDown(TTextEdit edit, int32_t key, std::optional<double> value) {
  if (!ReleasesTypingHold(key, FDontChange)) return std::nullopt;
  return EditChanged(edit, value);
}

// An empty edit counts as 0, so a step up in the outline width gives 0.05. At a limit the range
// wins: font height 250 stepped up becomes 251, is written as 250, and 250 is answered.
std::optional<double> TTextFrameRules::Spin(TTextEdit edit, std::optional<double> value, bool up) {
  if (FBinding.IsUpdating()) return std::nullopt;
  const double step = rangeOf(edit).Step;
  // The step's decimals only: 0.1 + 0.05 is shown and written as 0.15.
  const double next = std::round((value.value_or(0.0) + (up ? step : -step)) * 100) / 100;
  if (std::optional<double> shows = EditChanged(edit, next)) return shows;
  return next;
}

// During an update the old state is answered, so the caller puts the button back as it was.
bool TTextFrameRules::StyleClicked(uint32_t bit, bool wasOn) {
  if (FBinding.IsUpdating()) return wasOn;
  const bool on = !wasOn;
  // Works on each text's own style, so making a mixed selection bold leaves one text italic and
  // another underlined.
  FBinding.Change([bit, on](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape))
      text->SetFontStyle(on ? text->GetFontStyle() | bit : text->GetFontStyle() & ~bit);
  });
  return on;
}

void TTextFrameRules::AlignmentClicked(int32_t alignment) {
  // Held to 0..2 before the cast, so a stray number can't become an alignment outside the three.
  const auto value = static_cast<TAlignment>(std::clamp(alignment, 0, 2));
  FBinding.Change([value](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape)) text->SetAlignment(value);
  });
}

bool TTextFrameRules::OutlineClicked(bool wasOn) {
  if (FBinding.IsUpdating()) return wasOn;
  const bool on = !wasOn;
  FBinding.Change([on](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape)) text->SetFontUseOutline(on);
  });
  return on;
}

void TTextFrameRules::OutlineColorChanged(vcl::TColor color) {
  FBinding.Change([color](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape)) {
      text->SetFontOutlineColor(color);
      text->SetBHandleEdgeColor(color);
    }
  });
}

void TTextFrameRules::FontColorChanged(vcl::TColor color) {
  FBinding.Change([color](TdtpShape& shape) {
    if (TdtpTextBaseShape* text = asText(shape)) text->SetFontColor(color);
  });
}

// The index must be valid and a shape must be bound; FieldSelected and DataTableClicked see to
// both. The name and tag written here are what Refresh later reads back as the list item and the
// check mark.
void TTextFrameRules::bindField(int32_t index) {
  const TContactFieldItem& item = kContactFields[static_cast<size_t>(index)];
  TdtpDocument* doc = FBinding.Document();
  TdtpShape* first = FBinding.GetShapes(0);
  // Without a focused shape the first bound one stands for it.
  TdtpShape* focused = doc && doc->GetFocusedShape() ? doc->GetFocusedShape() : first;
  if (!focused || !first) return;
  // Lives to the end of the function, so the name, tag and text are all written within one guard.
  TFrameBinding::TChangeGuard change(FBinding);
  focused->SetName(item.ShapeName);
  focused->SetTag(1);
  // Without a connection the shape is still bound to the field but keeps its present text.
  if (FContacts.Connected())
    if (TdtpTextBaseShape* text = asText(*first)) text->SetText(rtl::Utf8ToUtf16(FContacts.FieldText(item.EditNumber)));
  // Grows the field's rectangle by 3 on each side, so the highlight surrounds the edit: 10..110
  // becomes 7..113.
  gr32::TRect rect = FContacts.FieldRect(item.EditNumber);
  rect.Left -= 3;
  rect.Top -= 3;
  rect.Right += 3;
  rect.Bottom += 3;
  FContacts.Highlight(rect);
}

void TTextFrameRules::FieldSelected(int32_t index) {
  if (FBinding.IsUpdating() || index < 0 || index >= kContactFieldCount || FBinding.ShapeCount() == 0) return;
  bindField(index);
}

void TTextFrameRules::DataTableClicked(bool checked, int32_t fieldIndex) {
  if (FBinding.IsUpdating() || FBinding.ShapeCount() == 0) return;
  TdtpDocument* doc = FBinding.Document();
  TdtpShape* focused = doc && doc->GetFocusedShape() ? doc->GetFocusedShape() : FBinding.GetShapes(0);
  // Unbinding clears the tag but not the name, so Refresh still finds the field in the list and
  // ticking the box again can take the same one.
  if (!checked) {
    TFrameBinding::TChangeGuard change(FBinding);
    focused->SetTag(0);
    return;
  }
  // With no field chosen yet the first one, the company, is taken.
  bindField(fieldIndex >= 0 && fieldIndex < kContactFieldCount ? fieldIndex : 0);
}

TTextShapeView TTextShapeRules::Refresh() {
  TTextShapeView view;
  // A refresh replaces the edit's text, so typing from before it no longer counts. This happens
  // even when nothing is bound.
  FEdited = false;
  const int32_t count = FBinding.ShapeCount();
  if (count == 0) return view;
  view.Bound = true;
  view.Title = FrameTitle(count, "frtextshape.Title", "frtextshape.TitleItems");
  TdtpShape& first = *FBinding.GetShapes(0);
  // For another kind of shape the title is filled, while the text stays empty and AutoSize off.
  if (!first.InheritsFrom("TdtpTextShape")) return view;
  const auto& text = static_cast<const TdtpTextBaseShape&>(first);
  view.Text = text.GetText();
  view.AutoSize = text.GetAutoSize();
  // One differing text empties the shown text for good: the later comparisons can only clear it
  // again. AutoSize is the first shape's in any case.
  for (int32_t i = 1; i < count; ++i) {
    TdtpShape& other = *FBinding.GetShapes(i);
    if (other.InheritsFrom("TdtpTextShape") && static_cast<const TdtpTextBaseShape&>(other).GetText() != view.Text)
      view.Text.clear();
  }
  return view;
}

void TTextShapeRules::TextExit(const std::u16string& text) {
  // Without the edited mark, merely leaving an edit shown empty for differing texts would wipe all
  // of them.
  if (FBinding.IsUpdating() || !FEdited) return;
  FBinding.Change([&text](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpTextShape")) static_cast<TdtpTextBaseShape&>(shape).SetText(text);
  });
}

void TTextShapeRules::AutoSizeClicked(bool value) {
  FBinding.Change([value](TdtpShape& shape) {
    if (shape.InheritsFrom("TdtpTextShape")) static_cast<TdtpTextBaseShape&>(shape).SetAutoSize(value);
  });
}

}  // namespace vistrel::editors
