#include "shapes/text/dtpTextShape.h"

#include <algorithm>
#include <cmath>

#include "docengine/storage/dtpHeldValues.h"
#include "platform/fonts/Fonts.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/text/dtpBorderPainter.h"
#include "shapes/text/dtpLineEdit.h"

namespace vistrel {

namespace {

bool isBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
// What trimming removes at the end of a wrapped piece, and what is skipped after it: blanks and
// control characters alike, so that a piece can never start with something it cannot pass.
bool isBlankOrControl(char16_t c) { return c <= u' '; }

// Stored ordinals outside the enumeration read as its first member.
TAlignment alignmentOf(int32_t v) { return v == taRightJustify || v == taCenter ? TAlignment(v) : taLeftJustify; }
TVerticalAlignment vertAlignOf(int32_t v) { return v == alMiddle || v == alBottom ? TVerticalAlignment(v) : alTop; }

}  // namespace

int32_t ReadNextLine(const std::u16string& text, int32_t& p) {
  const auto len = static_cast<int32_t>(text.size());
  if (p > len) return !text.empty() && isBreak(text.back()) ? -2 : -1;
  const int32_t start = std::max(p, 1);
  int32_t i = start;
  while (i <= len && !isBreak(text[static_cast<size_t>(i - 1)])) ++i;
  const int32_t count = i - start;
  if (i <= len && text[static_cast<size_t>(i - 1)] == u'\r' && i < len && text[static_cast<size_t>(i)] == u'\n')
    ++i;
  p = i + 1;
  return count;
}

int32_t FindWordBreak(const std::u16string& s, int32_t n) {
  for (int32_t i = std::min(n, static_cast<int32_t>(s.size())); i >= 1; --i) {
    const char16_t c = s[static_cast<size_t>(i - 1)];
    if (c == u' ' || c == u'-') return i - 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TdtpTextSpan

std::u16string TdtpTextSpan::GetText() const { return FParent ? FParent->TextPiece(FCharPos, FCharCount) : u""; }

void TdtpTextSpan::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteInteger("CharPos", FCharPos);
  node->WriteInteger("CharCount", FCharCount);
  node->WriteFloat("Width", FWidth);
  node->WriteFloat("Height", FHeight);
}

void TdtpTextSpan::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  FCharPos = node->ReadInteger("CharPos", 0);
  FCharCount = node->ReadInteger("CharCount", 0);
  FWidth = ReadHeldFloat(*node, "Width", 0, 0, cMaxStoredShapeMm);
  FHeight = ReadHeldFloat(*node, "Height", 0, 0, cMaxStoredShapeMm);
}

// ---------------------------------------------------------------------------------------------
// TdtpTextBaseShape

TdtpTextBaseShape::TAdjustingGuard::TAdjustingGuard(TdtpTextBaseShape& shape)
    : FShape(shape), FWas(shape.FIsAdjusting) {
  FShape.FIsAdjusting = true;
  FShape.DisableUndo();
}

TdtpTextBaseShape::TAdjustingGuard::~TAdjustingGuard() {
  FShape.EnableUndo();
  FShape.FIsAdjusting = FWas;
}

// Abstract, and never registered: nothing creates it by class.
TdtpShapeClass TdtpTextBaseShape::StaticClass() {
  static const TdtpShapeClassInfo info{"TdtpTextBaseShape", TdtpEffectShape::StaticClass(),
                                       []() -> std::unique_ptr<TdtpShape> { return nullptr; }};
  return &info;
}
TdtpShapeClass TdtpTextBaseShape::ClassType() const { return StaticClass(); }
VISTREL_SHAPE_CLASS_IMPL(TdtpTextShape, TdtpTextBaseShape)

void RegisterTextShapeUnit() { RegisterShapeClass(TdtpTextShape::StaticClass()); }

TdtpTextBaseShape::TdtpTextBaseShape() {
  FAutoSize = true;
  FAllowFontSizing = true;
  FFontHeight = 12;
  SetInsertCursor(crDtpCrossText);
  FFontName = "Arial";
  FFontColor = 0;
  FLineHeight = 1;
  FFontOutlineColor = 255;
  SetFontOutlineWidth(0.15f);
  FFontUseOutline = false;
  FBHandleEdgeColor = FFontColor;
}

TdtpTextBaseShape::~TdtpTextBaseShape() {
  FEditBorder.reset();
  FSpans.clear();
  FCaretTimer.reset();
  FLineEdit.reset();
}

std::u16string TdtpTextBaseShape::TextPiece(int32_t pos, int32_t count) const {
  const auto len = static_cast<int64_t>(FText.size());
  const int64_t from = std::clamp<int64_t>(int64_t(pos) - 1, 0, len);
  const int64_t n = std::clamp<int64_t>(count, 0, len - from);
  return FText.substr(static_cast<size_t>(from), static_cast<size_t>(n));
}

TdtpTextSpan* TdtpTextBaseShape::SpanAdd() {
  FSpans.push_back(std::make_unique<TdtpTextSpan>(this));
  return FSpans.back().get();
}

float TdtpTextBaseShape::GetLineSpacing() { return GetFontHeight() * FLineHeight; }

void TdtpTextBaseShape::UpdateText() {
  Invalidate();
  LayoutText();
  Regenerate();
  Changed();
}

void TdtpTextBaseShape::SetFontName(const std::string& value) {
  if (value == FFontName) return;
  AddUndoString(cmdSetProp, "FontName", FFontName);
  FFontName = value;
  UpdateText();
}

bool TdtpTextBaseShape::fitsStored(const std::function<void()>& apply, const std::function<void()>& restore) {
  if (!FAutoSize) return true;  // a box of its own size keeps it
  apply();
  BuildSpans();
  float w = 0, h = 0;
  GetTextSize(w, h);
  restore();
  BuildSpans();
  AlignSpans();
  if (FMultiLine && FWordWrap) w = FDocWidth;
  const float extent = std::max({w, h, std::fabs(FDocLeft) + w, std::fabs(FDocTop) + h});
  if (WithinStoredShapeMm(extent)) return true;
  if (IdtpShapeDocument* doc = GetDocument()) doc->DoShapeEditRefused(this, extent);
  return false;
}

void TdtpTextBaseShape::SetFontHeight(float value) {
  CheckHeldFloat(value, "heldFontHeight", 0, cMaxStoredFontHeightMm);
  if (value == FFontHeight) return;
  const float old = FFontHeight;
  if (value > old && !fitsStored([&] { FFontHeight = value; }, [&] { FFontHeight = old; })) return;
  AddUndoFloat(cmdSetProp, "FontHeight", FFontHeight);
  FFontHeight = value;
  UpdateText();
}

void TdtpTextBaseShape::SetFontStyle(uint32_t value) {
  value &= 0xF;
  if (value == FFontStyle) return;
  AddUndoFontStyle(cmdSetProp, "FontStyle", FFontStyle);
  FFontStyle = value;
  UpdateText();
}

void TdtpTextBaseShape::SetFontColor(TColor value) {
  if (value == FFontColor) return;
  AddUndoInteger(cmdSetProp, "FontColor", static_cast<int32_t>(FFontColor));
  FFontColor = value;
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetText(const std::u16string& value) {
  if (value == FText) return;
  if (value.size() > FText.size()) {
    const std::u16string old = FText;
    if (!fitsStored([&] { FText = value; }, [&] { FText = old; })) {
      syncLineEditText();
      return;
    }
  }
  AddUndoString(cmdSetProp, "Text", rtl::Utf16ToUtf8(FText));
  FText = value;
  ShowPlaceholder(FText.empty());
  UpdateText();
  syncLineEditText();
}

void TdtpTextBaseShape::SetBold(bool value) {
  SetFontStyle(value ? GetFontStyle() | cTextBold : GetFontStyle() & ~cTextBold);
}

void TdtpTextBaseShape::SetItalic(bool value) {
  SetFontStyle(value ? GetFontStyle() | cTextItalic : GetFontStyle() & ~cTextItalic);
}

void TdtpTextBaseShape::SetFontOutlineWidth(float value) {
  CheckHeldFloat(value, "heldOutlineWidth", 0, cMaxStoredStrokeMm);
  SetCurbSize(std::max(0.1f, value / 2));
  if (value == FFontOutlineWidth) return;
  AddUndoFloat(cmdSetProp, "FontOutlineWidth", FFontOutlineWidth);
  FFontOutlineWidth = value;
  SetCurbSize(std::max(0.1f, FFontOutlineWidth / 2));
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetFontOutlineColor(TColor value) {
  if (value == FFontOutlineColor) return;
  AddUndoInteger(cmdSetProp, "FontOutlineColor", static_cast<int32_t>(FFontOutlineColor));
  FFontOutlineColor = value;
  FBHandleEdgeColor = FFontUseOutline ? FFontOutlineColor : FFontColor;
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetFontUseOutline(bool value) {
  if (value == FFontUseOutline) return;
  AddUndoBoolean(cmdSetProp, "FontUseOutline", FFontUseOutline);
  FFontUseOutline = value;
  FBHandleEdgeColor = FFontUseOutline ? FFontOutlineColor : FFontColor;
  Refresh();
  Changed();
}

void TdtpTextBaseShape::SetAlignment(TAlignment value) {
  CheckHeldInteger(value, "heldAlignment", taLeftJustify, taCenter);
  if (value == FAlignment) return;
  AddUndoInteger(cmdSetProp, "Alignment", FAlignment);
  FAlignment = value;
  AlignSpans();
  Regenerate();
  // Without it the page is never marked modified and a save drops the change.
  Changed();
}

void TdtpTextBaseShape::SetVertAlign(TVerticalAlignment value) {
  CheckHeldInteger(value, "heldVertAlign", alTop, alBottom);
  if (value == FVertAlign) return;
  AddUndoInteger(cmdSetProp, "VertAlign", FVertAlign);
  FVertAlign = value;
  AlignSpans();
  Regenerate();
  Changed();
}

void TdtpTextBaseShape::SetAutoSize(bool value) {
  if (value == FAutoSize || (!value && FWordWrap)) return;
  AddUndoBoolean(cmdSetProp, "AutoSize", FAutoSize);
  Invalidate();
  FAutoSize = value;
  if (FAutoSize) UpdateText();
}

void TdtpTextBaseShape::SetWordWrap(bool value) {
  if (value == FWordWrap) return;
  AddUndoBoolean(cmdSetProp, "WordWrap", FWordWrap);
  FWordWrap = value;
  if (FWordWrap) {
    SetPreserveAspect(false);
    SetAllowFontSizing(false);
    SetAutoSize(true);
  }
  UpdateText();
  Changed();
}

void TdtpTextBaseShape::SetAllowFontSizing(bool value) {
  if (value && FWordWrap) return;
  FAllowFontSizing = value;
}

void TdtpTextBaseShape::SetCharacterSpacing(float value) {
  CheckHeldFloat(value, "heldCharacterSpacing", -cMaxStoredSpacing, cMaxStoredSpacing);
  if (value == FCharacterSpacing) return;
  AddUndoFloat(cmdSetProp, "CharacterSpacing", FCharacterSpacing);
  FCharacterSpacing = value;
  UpdateText();
}

void TdtpTextBaseShape::SetWordSpacing(float value) {
  CheckHeldFloat(value, "heldWordSpacing", -cMaxStoredSpacing, cMaxStoredSpacing);
  if (value == FWordSpacing) return;
  AddUndoFloat(cmdSetProp, "WordSpacing", FWordSpacing);
  FWordSpacing = value;
  UpdateText();
}

void TdtpTextBaseShape::SetUseKerning(bool value) {
  if (value == FUseKerning) return;
  AddUndoBoolean(cmdSetProp, "UseKerning", FUseKerning);
  FUseKerning = value;
  UpdateText();
}

void TdtpTextBaseShape::SetLineHeight(float value) {
  // No line height at all reads as single lines.
  if (value == 0) throw EHeldValueError(lang::LangFormat("heldLineHeightZero", {double(cMaxStoredSpacing)}));
  CheckHeldFloat(value, "heldLineHeight", 0, cMaxStoredSpacing);
  if (value == FLineHeight) return;
  AddUndoFloat(cmdSetProp, "LineHeight", FLineHeight);
  FLineHeight = value;
  UpdateText();
}

void TdtpTextBaseShape::SetPreserveAspect(bool value) {
  if (value && FWordWrap) return;
  TdtpEffectShape::SetPreserveAspect(value);
}

TdtpTextSpan* TdtpTextBaseShape::GetSpans(int32_t index) const {
  if (index < 0 || index >= GetSpanCount()) return nullptr;
  return FSpans[static_cast<size_t>(index)].get();
}

TFloatPoint TdtpTextBaseShape::GetPasteOffset() const {
  return TFloatPoint{0, const_cast<TdtpTextBaseShape*>(this)->GetLineSpacing()};
}

void TdtpTextBaseShape::GetTextSize(float& width, float& height) {
  width = height = 0;
  if (FMultiLine) {
    for (const auto& s : FSpans) width = std::max(width, s->GetWidth());
    height = static_cast<float>(FSpans.size()) * GetLineSpacing();
  } else if (!FSpans.empty()) {
    width = FSpans[0]->GetWidth();
    height = FSpans[0]->GetHeight();
  }
}

void TdtpTextBaseShape::placeAutoSized(float w, float h) {
  float left = FDocLeft, top = FDocTop;
  if (FAlignment == taRightJustify)
    left = FDocLeft + FDocWidth - w;
  else if (FAlignment == taCenter)
    left = FDocLeft + (FDocWidth - w) / 2;
  if (FVertAlign == alMiddle)
    top = (FDocHeight - h) / 2 + FDocTop;
  else if (FVertAlign == alBottom)
    top = FDocHeight + FDocTop - h;
  SetDocBounds(left, top, w, h);
}

void TdtpTextBaseShape::LayoutText() {
  BuildSpans();
  if (FAutoSize) {
    TAdjustingGuard adjusting(*this);
    float w = 0, h = 0;
    GetTextSize(w, h);
    if (w == 0 && h == 0) {
      double mw = 0, mh = 0;
      MeasureText(0, 0, mw, mh);
      w = static_cast<float>(mw);
      h = static_cast<float>(mh);
    }
    // A wrapping text keeps its width and grows only in height.
    if (FMultiLine && FWordWrap) w = FDocWidth;
    placeAutoSized(w, h);
  }
  AlignSpans();
}

void TdtpTextBaseShape::AlignSpans() {
  for (const auto& s : FSpans) {
    if (FAlignment == taRightJustify)
      s->SetLeft(FDocWidth - s->GetWidth());
    else if (FAlignment == taCenter)
      s->SetLeft((FDocWidth - s->GetWidth()) / 2);
    else
      s->SetLeft(0);
  }
  float w = 0, h = 0;
  GetTextSize(w, h);
  float top = 0;
  if (FVertAlign == alMiddle)
    top = (FDocHeight - h) / 2;
  else if (FVertAlign == alBottom)
    top = FDocHeight - h;
  const float step = FSpans.empty() ? 0 : GetLineSpacing();
  for (const auto& s : FSpans) {
    s->SetTop(top);
    top += step;
  }
  if (GetIsEditing()) UpdateCaretPositions();
}

void TdtpTextBaseShape::addMeasuredSpan(int32_t pos, int32_t count) {
  TdtpTextSpan* s = SpanAdd();
  s->SetCharPos(pos);
  s->SetCharCount(count);
  double w = 0, h = 0;
  MeasureText(pos, count, w, h);
  s->SetSize(static_cast<float>(w), static_cast<float>(h));
}

void TdtpTextBaseShape::buildWrappedLine(int32_t start, int32_t count) {
  if (count <= 0) {
    addMeasuredSpan(start, 0);
    return;
  }
  const std::u16string line = FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  size_t restAt = 0;  // the rest is line[restAt ...]
  int32_t pos = start;
  const float limit = FDocWidth;
  while (restAt < line.size()) {
    const std::u16string rest = line.substr(restAt);
    auto n = static_cast<int32_t>(rest.size());
    auto wider = [&](int32_t k) {
      double w = 0, h = 0;
      MeasureText(pos, k, w, h);
      return !(w < limit);
    };
    while (n > 1 && wider(n)) {
      int32_t k = FindWordBreak(rest, n);
      if (k == 0) k = n - 1;
      if (k < 1) k = 1;
      n = k;
      while (n > 0 && isBlankOrControl(rest[static_cast<size_t>(n - 1)])) --n;
    }
    addMeasuredSpan(pos, n);
    size_t skip = static_cast<size_t>(n);
    while (skip < rest.size() && isBlankOrControl(rest[skip])) ++skip;
    // Every round takes at least one character, so the pieces always come to an end.
    skip = std::max<size_t>(skip, 1);
    restAt += skip;
    pos += static_cast<int32_t>(skip);
  }
}

void TdtpTextBaseShape::BuildSpans() {
  PrepareLayout();
  FSpans.clear();
  if (!FMultiLine) {
    addMeasuredSpan(1, static_cast<int32_t>(FText.size()));
    return;
  }
  int32_t p = 1;
  for (;;) {
    const int32_t start = p;
    const int32_t n = ReadNextLine(FText, p);
    if (n == -1) break;
    if (n == -2) {
      // The empty line after a trailing break.
      addMeasuredSpan(static_cast<int32_t>(FText.size()) + 1, 0);
      break;
    }
    if (FWordWrap)
      buildWrappedLine(start, n);
    else
      addMeasuredSpan(start, n);
  }
}

void TdtpTextBaseShape::UpdateCaretPositions() {
  const size_t n = FText.size() + 1;
  FCaretPositions.assign(n, TFloatPoint{0, 0});
  FCaretSpans.assign(n, -1);
  if (FText.empty() || !GetDocument()) return;
  const float dpm = GetDocument()->GetRenderDpm();
  PrepareCaretFont(dpm);
  for (size_t k = 0; k < FSpans.size(); ++k) {
    TdtpTextSpan& s = *FSpans[k];
    CalcSpanCaretPositions(s, dpm);
    const int64_t first = int64_t(s.GetCharPos()) - 1;
    for (int64_t i = std::max<int64_t>(first, 0); i <= first + s.GetCharCount() && i < int64_t(n); ++i) {
      FCaretPositions[static_cast<size_t>(i)].X += s.GetLeft();
      FCaretPositions[static_cast<size_t>(i)].Y = s.GetTop();
      FCaretSpans[static_cast<size_t>(i)] = static_cast<int32_t>(k);
    }
  }
}

void TdtpTextBaseShape::SetDocWidthHeight(float width, float height) {
  if (FIsAdjusting || FDocHeight == 0) {
    TdtpEffectShape::SetDocWidthHeight(width, height);
    return;
  }
  if (FAllowFontSizing && FAutoSize) {
    SetFontHeight(GetFontHeight() * height / FDocHeight);
    // Auto size has given the box the text's new size; the requested width is not kept.
    if (!FMultiLine) return;
  }
  TdtpEffectShape::SetDocWidthHeight(width, height);
  if (FMultiLine)
    LayoutText();
  else
    AlignSpans();
}

void TdtpTextBaseShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpEffectShape::SetPropertyByName(name, value);
  auto integer = [&value] { return rtl::StrToIntDef(value, 0); };
  if (rtl::SameText(name, "FontOutlineWidth"))
    SetFontOutlineWidth(TextToSingle(value));
  else if (rtl::SameText(name, "FontOutlineColor"))
    SetFontOutlineColor(static_cast<TColor>(integer()));
  else if (rtl::SameText(name, "FontUseOutline"))
    SetFontUseOutline(TextToBool(value));
  else if (rtl::SameText(name, "AutoSize"))
    SetAutoSize(TextToBool(value));
  else if (rtl::SameText(name, "Text"))
    SetText(rtl::Utf8ToUtf16(value));
  else if (rtl::SameText(name, "FontName"))
    SetFontName(value);
  else if (rtl::SameText(name, "FontStyle"))
    SetFontStyle(TextToFontStyles(value));
  else if (rtl::SameText(name, "FontHeight"))
    SetFontHeight(TextToSingle(value));
  else if (rtl::SameText(name, "FontColor"))
    SetFontColor(static_cast<TColor>(integer()));
  else if (rtl::SameText(name, "Alignment"))
    SetAlignment(static_cast<TAlignment>(integer()));
  else if (rtl::SameText(name, "VertAlign"))
    SetVertAlign(static_cast<TVerticalAlignment>(integer()));
  else if (rtl::SameText(name, "WordWrap"))
    SetWordWrap(TextToBool(value));
  else if (rtl::SameText(name, "WordSpacing"))
    SetWordSpacing(TextToSingle(value));
  else if (rtl::SameText(name, "UseKerning"))
    SetUseKerning(TextToBool(value));
  else if (rtl::SameText(name, "CharacterSpacing"))
    SetCharacterSpacing(TextToSingle(value));
  else if (rtl::SameText(name, "LineHeight"))
    SetLineHeight(TextToSingle(value));
}

void TdtpTextBaseShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffectShape::SaveToXml(node);
  node->WriteString("Text", rtl::Utf16ToUtf8(FText));
  node->WriteFloat("FontHeight", FFontHeight);
  node->WriteBool("AutoSize", FAutoSize);
  node->WriteInteger("Alignment", FAlignment);
  node->WriteBool("WordWrap", FWordWrap);
  node->WriteInteger("VertAlign", FVertAlign);
  node->WriteFloat("FontOutlineWidth", FFontOutlineWidth);
  node->WriteColor("FontOutlineColor", FFontOutlineColor);
  node->WriteBool("FontUseOutline", FFontUseOutline);
  xml::TXmlNode* font = node->NodeNew("Font");
  font->WriteString("Name", FFontName);
  font->WriteColor("Color", FFontColor);
  WriteFontStyles(*font, FFontStyle);
  node->WriteFloat("CharacterSpacing", FCharacterSpacing);
  node->WriteFloat("WordSpacing", FWordSpacing);
  node->WriteBool("UseKerning", FUseKerning);
  node->WriteFloat("LineHeight", FLineHeight);
  for (const auto& s : FSpans) s->SaveToXml(node->NodeNew("Span"));
}

void TdtpTextBaseShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffectShape::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  // Every break as it was written: caret, selection and span positions stay where they were.
  FText = rtl::Utf8ToUtf16(node->ReadString("Text"));
  // Text geometry read from a file is held to what a card can show (heights and widths in mm,
  // spacing as a fraction of the font height), so layout and glyph sizes stay bounded.
  FFontHeight = ReadHeldFloat(*node, "FontHeight", 0, 0, cMaxStoredFontHeightMm);
  FAutoSize = node->ReadBool("AutoSize", false);
  FAlignment = alignmentOf(node->ReadInteger("Alignment", 0));
  FWordWrap = node->ReadBool("WordWrap", false);
  FVertAlign = vertAlignOf(node->ReadInteger("VertAlign", 0));
  SetFontOutlineWidth(ReadHeldFloat(*node, "FontOutlineWidth", 0, 0, cMaxStoredStrokeMm));
  FFontOutlineColor = node->ReadColor("FontOutlineColor", 0);
  FFontUseOutline = node->ReadBool("FontUseOutline", false);
  if (const xml::TXmlNode* font = node->NodeByName("Font")) {
    FFontName = font->ReadString("Name");
    FFontColor = font->ReadColor("Color", 0);
    FFontStyle = ReadFontStyles(font);
  } else {
    FFontName = "Arial";
    FFontColor = 0;
    FFontStyle = 0;
  }
  FCharacterSpacing = ReadHeldFloat(*node, "CharacterSpacing", 0, -cMaxStoredSpacing, cMaxStoredSpacing);
  FWordSpacing = ReadHeldFloat(*node, "WordSpacing", 0, -cMaxStoredSpacing, cMaxStoredSpacing);
  FUseKerning = node->ReadBool("UseKerning", false);
  FLineHeight = ReadHeldFloat(*node, "LineHeight", 0, 0, cMaxStoredSpacing);
  if (FLineHeight == 0) FLineHeight = 1;
  FSpans.clear();
  for (xml::TXmlNode* element : node->NodesByName("Span")) SpanAdd()->LoadFromXml(element);
  if (!FSpans.empty())
    AlignSpans();
  else
    LayoutText();
  UpdateText();
}

// ---------------------------------------------------------------------------------------------
// TdtpTextShape

namespace {

// Text shapes measure at 300 dots per inch.
constexpr double cMeasureDpm = 11.811023622047244;
constexpr double cMaxGlyphPixels = 16384;

// A font height in whole pixels, held to what a face can be sized to (a damaged height is not a
// reason to fail).
int32_t pixelHeight(double pixels) {
  if (!std::isfinite(pixels)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(pixels, -65535.0, 65535.0)));
}

// The shared measuring font every text shape lays out with, made again only when the request
// changes. Nil when no face at all can be opened.
const fonts::TFont* measuringFont(const std::string& name, int32_t height, uint32_t style) {
  struct Cache {
    std::string Name;
    int32_t Height = 0;
    uint32_t Style = 0;
    bool Made = false;
    std::unique_ptr<fonts::TFont> Font;
  };
  static Cache cache;
  if (!cache.Made || cache.Name != name || cache.Height != height || cache.Style != style) {
    cache.Name = name;
    cache.Height = height;
    cache.Style = style;
    cache.Made = true;
    cache.Font.reset();
    try {
      cache.Font = std::make_unique<fonts::TFont>(name, height, static_cast<fonts::TFontStyles>(style));
    } catch (const EVistrelError&) {
    }
  }
  return cache.Font.get();
}

std::unique_ptr<fonts::TFont> paintFont(const std::string& name, int32_t height, uint32_t style) {
  try {
    return std::make_unique<fonts::TFont>(name, height, static_cast<fonts::TFontStyles>(style));
  } catch (const EVistrelError&) {
    return nullptr;
  }
}

// The last character of a text, a surrogate pair taken whole.
char32_t lastCodePoint(const std::u16string& text) {
  char32_t last = text.back();
  if (last >= 0xDC00 && last < 0xE000 && text.size() > 1 && text[text.size() - 2] >= 0xD800 &&
      text[text.size() - 2] < 0xDC00)
    last = 0x10000 + ((char32_t(text[text.size() - 2]) - 0xD800) << 10) + (last - 0xDC00);
  return last;
}

// What a font covers of a span: its advances and, where the last glyph reaches past its advance,
// that glyph's ink too, so that a fitted text is drawn whole inside its box. The font of the same
// face whose em is emPixels, or font itself when emPixels is 0.
gr32::TPoint drawnExtent(const fonts::TFont& font, const std::u16string& text, int32_t emPixels = 0) {
  const double em = emPixels > 0 ? emPixels : font.GetEmPixels();
  gr32::TPoint e = emPixels > 0 ? font.TextExtentAtEm(text, emPixels) : font.TextExtent(text);
  if (text.empty()) return e;
  const char32_t last = lastCodePoint(text);
  const std::shared_ptr<const fonts::TGlyphBitmap> g = font.GetFace().Glyph(last, em, true);
  if (g->Width > 0) e.X = std::max(e.X, e.X - font.GetFace().HintedAdvance(last, em) + g->Left + g->Width);
  return e;
}

}  // namespace

TdtpTextShape::TdtpTextShape() { SetMustCache(true); }

void TdtpTextShape::PrepareLayout() {
  FMeasureHeight = -pixelHeight(FFontHeight * cMeasureDpm);
}

void TdtpTextShape::MeasureText(int32_t pos, int32_t count, double& width, double& height) {
  width = height = 0;
  const fonts::TFont* font = measuringFont(GetFontName(), FMeasureHeight, GetFontStyle());
  if (!font) return;
  gr32::TPoint e = font->TextExtent(TextPiece(pos, count));
  if (e.X <= 0) e = font->TextExtent(u"w");
  width = e.X / cMeasureDpm;
  height = e.Y / cMeasureDpm;
}

void TdtpTextShape::PrepareCaretFont(float dpm) { FCaretFontHeight = -pixelHeight(FFontHeight * dpm); }

void TdtpTextShape::CalcSpanCaretPositions(TdtpTextSpan& span, float dpm) {
  const std::u16string text = span.GetText();
  const int64_t first = int64_t(span.GetCharPos()) - 1;
  if (!(dpm > 0) || first < 0 || first + int64_t(text.size()) + 1 > int64_t(FCaretPositions.size())) return;
  float offset = 0;
  const std::unique_ptr<fonts::TFont> font =
      FitSpanFont(paintFont(GetFontName(), FCaretFontHeight, GetFontStyle()), text, offset, dpm, span);
  TFloatPoint* at = &FCaretPositions[static_cast<size_t>(first)];
  at[0].X = offset;
  for (size_t i = 1; i <= text.size(); ++i)
    at[i].X = font ? static_cast<float>(font->TextExtent(text.substr(0, i)).X / dpm) + offset : offset;
}

std::unique_ptr<fonts::TFont> TdtpTextShape::FitSpanFont(std::unique_ptr<fonts::TFont> font, const std::u16string& text,
                                                         float& offset, float scale, const TdtpTextSpan& span) const {
  offset = 0;
  if (!font) return font;
  const double w = span.GetWidth() * scale, h = span.GetHeight() * scale;
  const gr32::TPoint start = drawnExtent(*font, text);
  auto over = [&](gr32::TPoint e) { return e.X > w || e.Y > h; };
  auto inside = [&](gr32::TPoint e) { return e.X < w && e.Y < h; };
  auto at = [&](int32_t magnitude) { return drawnExtent(*font, text, magnitude); };
  const int32_t magnitude = std::abs(font->GetHeight());
  // Hinted advances and the cell grow almost in proportion to the em, so the size the span takes
  // is first guessed by scaling the extent measured; the steps from there find the size that
  // stepping a pixel at a time from the start finds, each size measured from cached advances
  // without a font made for it.
  auto guess = [&](int32_t lo, int32_t hi) {
    double s = 1;
    if (start.Y > 0) s = h / start.Y;
    if (start.X > 0) s = std::min(s, w / start.X);
    const double g = std::floor(font->GetEmPixels() * s);
    return g >= hi ? hi : g >= lo ? static_cast<int32_t>(g) : lo;
  };
  int32_t chosen = magnitude;
  if (over(start)) {
    // The largest size below the start that fits; 1 when none does (a height of 0 would be the
    // system's default size, not a smaller one).
    if (magnitude <= 1) {
    } else if (chosen = guess(1, magnitude - 1); !over(at(chosen))) {
      while (chosen + 1 < magnitude && !over(at(chosen + 1))) ++chosen;
    } else {
      while (chosen > 1 && over(at(--chosen))) {
      }
    }
  } else if (inside(start)) {
    // Bounded: a text of no width never stops fitting. The size just below the first one past
    // the start that no longer fits inside; the start itself is kept as it was, since a start
    // given as a cell height is not the em of the same number.
    const int32_t limit = magnitude * 4 + 64;
    chosen = guess(magnitude, limit - 1);
    if (chosen == magnitude || inside(at(chosen))) {
      while (chosen + 1 < limit && inside(at(chosen + 1))) ++chosen;
    } else {
      while (chosen - 1 > magnitude && !inside(at(chosen - 1))) --chosen;
      --chosen;
    }
  }
  gr32::TPoint e = start;
  if (chosen != magnitude) {
    if (std::unique_ptr<fonts::TFont> fitted = paintFont(GetFontName(), -chosen, GetFontStyle())) {
      font = std::move(fitted);
      e = drawnExtent(*font, text);
    }
  }
  if (FAlignment == taRightJustify)
    offset = static_cast<float>((w - e.X) / scale);
  else if (FAlignment == taCenter)
    offset = static_cast<float>((w - e.X) / scale / 2);
  return font;
}

TdtpTextShape::~TdtpTextShape() = default;

const TdtpTextShape::TFittedSpan& TdtpTextShape::fittedSpan(size_t index, const std::u16string& text,
                                                            int32_t start, float scale) {
  if (FFitted.size() != FSpans.size()) FFitted.resize(FSpans.size());
  const TdtpTextSpan& span = *FSpans[index];
  TFittedSpan& f = FFitted[index];
  // The fit depends on nothing else: the same request answers the same font and offset.
  if (f.Made && f.Text == text && f.Start == start && f.Scale == scale && f.Width == span.GetWidth() &&
      f.Height == span.GetHeight() && f.Alignment == FAlignment && f.Style == GetFontStyle() &&
      f.Name == GetFontName())
    return f;
  f.Made = false;
  f.Text = text;
  f.Start = start;
  f.Scale = scale;
  f.Width = span.GetWidth();
  f.Height = span.GetHeight();
  f.Alignment = FAlignment;
  f.Style = GetFontStyle();
  f.Name = GetFontName();
  f.Offset = 0;
  f.Font = FitSpanFont(paintFont(f.Name, start, f.Style), text, f.Offset, scale, span);
  f.Made = true;
  return f;
}

void TdtpTextShape::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  // The font colour with alpha 0, the coverage then added to the alpha alone: what white text on
  // black turned into the colour with that coverage as alpha gives, without the second pass.
  const gr32::TColor32 color = gr32::Color32(vcl::ColorToRGB(FFontColor)) & 0x00FFFFFF;
  bitmap.Clear(color);
  const float scale = static_cast<float>(GetTransform().GetMatrix().A);
  const double cell = pixelHeight(FFontHeight * device.ActualDpm);
  for (size_t i = 0; i < FSpans.size(); ++i) {
    const TdtpTextSpan& span = *FSpans[i];
    const std::u16string text = span.GetText();
    if (text.empty()) continue;
    // No glyph larger than what the rasteriser takes, or than a span far beyond the bitmap.
    const double spanPixels = span.GetHeight() * scale;
    if (!(spanPixels > 0) || spanPixels > std::min(cMaxGlyphPixels, 4.0 * (bitmap.GetHeight() + bitmap.GetWidth()) + 256))
      continue;
    // A stored height far from the span's own (a damaged design) would step for ever. The start
    // is an em, as the span was measured with, so the fit steps in ems from a size of its own kind.
    const int32_t start = -pixelHeight(std::max(1.0, std::min(cell, 2 * spanPixels + 16)));
    const TFittedSpan& fitted = fittedSpan(i, text, start, scale);
    if (!fitted.Font) continue;
    const TPoint at = ShapeToPoint(TFloatPoint{span.GetLeft() + fitted.Offset, span.GetTop()});
    fitted.Font->CoverageOut(bitmap, at.X, at.Y, text);
  }
  bitmap.Changed();
}

}  // namespace vistrel
