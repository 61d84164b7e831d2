/*
 * Keeps the line list of a memo in step with its text and sends Enter to the in-place editor. A
 * changed list goes through LinesChanged to SetText, which refills the list silently and then
 * passes the text to the base class. TdtpPolygonMemo has no list, only its own line spacing and
 * the same Enter handling.
 */
#include "shapes/text/dtpMemoShape.h"

#include "shapes/text/dtpFontManager.h"
#include "shapes/text/dtpLineEdit.h"

namespace vistrel {

VISTREL_SHAPE_CLASS_IMPL(TdtpMemoShape, TdtpTextShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpPolygonMemo, TdtpPolygonText)

void RegisterMemoShapeUnit() {
  RegisterShapeClass(TdtpMemoShape::StaticClass());
  RegisterShapeClass(TdtpPolygonMemo::StaticClass());
}

TdtpMemoShape::TdtpMemoShape() : FLines(std::make_unique<TsdWidestringList>()) {
  FWordWrap = false;
  FMultiLine = true;
  FAllowFontSizing = false;
  FLines->OnChange = [this](TsdWidestringList* sender) { LinesChanged(sender); };
}

void TdtpMemoShape::LinesChanged(TsdWidestringList* sender) { SetText(sender->GetText()); }

void TdtpMemoShape::setLinesQuietly(const std::u16string& value) {
  // With the handler in place, filling the list would call LinesChanged, then SetText, then this
  // method again without end.
  auto change = std::move(FLines->OnChange);
  FLines->OnChange = nullptr;
  FLines->SetText(value);
  FLines->OnChange = std::move(change);
}

void TdtpMemoShape::SetText(const std::u16string& value) {
  setLinesQuietly(value);
  TdtpTextShape::SetText(value);
}

void TdtpMemoShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpTextShape::LoadFromXml(node);
  // Fills the list from the text just loaded, so the base class must load first.
  setLinesQuietly(FText);
}

void TdtpMemoShape::KeyDown(vcl::TKey& key, vcl::TShiftState shift) {
  // Enter bypasses the base class only while an editor exists.
  if (key == vcl::VK_RETURN && FLineEdit) {
    FLineEdit->ProcessKeyDown(key, shift);
    return;
  }
  TdtpTextShape::KeyDown(key, shift);
}

TdtpPolygonMemo::TdtpPolygonMemo() {
  FWordWrap = false;
  FMultiLine = true;
  FAllowFontSizing = false;
  SetMustCache(false);
}

float TdtpPolygonMemo::GetLineSpacing() {
  if (!AssureFont()) return GetLineHeight();
  const auto lineHeight = static_cast<float>(FFont->GetLineHeight(GetFontHeight()));
  // From two spans on, LineHeight is a factor: a font line of 5 with 1.2 gives 6.
  return GetSpanCount() < 2 ? lineHeight : lineHeight * GetLineHeight();
}

void TdtpPolygonMemo::KeyDown(vcl::TKey& key, vcl::TShiftState shift) {
  if (key == vcl::VK_RETURN && FLineEdit) {
    FLineEdit->ProcessKeyDown(key, shift);
    return;
  }
  TdtpPolygonText::KeyDown(key, shift);
}

}  // namespace vistrel
