// A card holding one text of every kind the text frames edit, saved as a design file, and the
// wait for the main window to re-bind its frames after a selection or a change.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"

namespace vistrel::test {

// The shapes' indexes on the card.
enum TTextCardShape { tcText, tcPolygon, tcCurved, tcWavy, tcProjective, tcMemo, tcYear, tcMonth, tcCount };

inline void MakeTextCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  const auto add = [&doc](std::unique_ptr<TdtpTextBaseShape> shape, const char* name, const char* text, float left,
                          float top) {
    shape->SetDocBounds(left, top, 35, 7);
    shape->SetName(name);
    shape->SetFontName("DejaVu Sans");
    shape->SetFontHeightPts(12);
    shape->SetText(rtl::Utf8ToUtf16(text));
    doc.ShapeAdd(std::move(shape));
  };
  add(std::make_unique<TdtpTextShape>(), "text", "Hello", 3, 2);
  add(std::make_unique<TdtpPolygonText>(), "poly", "Poly", 3, 11);
  add(std::make_unique<TdtpCurvedText>(), "curve", "Curved", 48, 2);
  add(std::make_unique<TdtpWavyText>(), "wave", "Wavy", 48, 12);
  add(std::make_unique<TdtpProjectiveText>(), "proj", "Projective", 3, 20);
  add(std::make_unique<TdtpPolygonMemo>(), "memo", "Memo\r\nlines", 48, 22);
  add(std::make_unique<TdtpPolygonText>(), "Year", "2026", 3, 32);
  add(std::make_unique<TdtpPolygonText>(), "Month", "April", 3, 41);
  doc.GetShapes(tcMonth)->SetTag(3);
  app::WriteDesignFile(doc, fileName);
}

inline void Settle() {
  for (int32_t i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Selects one shape of the current page alone and lets the frames follow.
inline void SelectOnly(TdtpDocument& doc, int32_t index) {
  doc.ClearSelection();
  doc.AddToSelection(doc.GetShapes(index));
  Settle();
}

}  // namespace vistrel::test
