// The multi-line texts: TdtpMemoShape, the bitmap-font text broken into lines, which keeps a line
// list in step with its text, and TdtpPolygonMemo, the multi-line glyph-outline text. Enter
// breaks the line while they are edited.
#pragma once

#include <memory>

#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpTextShape.h"
#include "shapes/text/sdWidestringList.h"

namespace vistrel {

void RegisterMemoShapeUnit();

class TdtpMemoShape : public TdtpTextShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpMemoShape();

  // The text's lines; changing them changes the text (one undo record and one layout for each
  // closed update).
  TsdWidestringList& GetLines() const { return *FLines; }

  void SetText(const std::u16string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void KeyDown(vcl::TKey& key, vcl::TShiftState shift) override;

 protected:
  void LinesChanged(TsdWidestringList* sender);

 private:
  // Lines.Text := value without the change coming back as a text change.
  void setLinesQuietly(const std::u16string& value);

  std::unique_ptr<TsdWidestringList> FLines;
};

class TdtpPolygonMemo : public TdtpPolygonText {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpPolygonMemo();

  // The font's line height; LineHeight spaces two lines or more (without a font, LineHeight itself).
  float GetLineSpacing() override;
  void KeyDown(vcl::TKey& key, vcl::TShiftState shift) override;
};

}  // namespace vistrel
