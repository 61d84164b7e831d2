// The mouse on the main window's page view, in millimetres of the current page.
#pragma once

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "tests/app/window/WindowWaits.h"

namespace vistrel::test {

// Drags from (x, y) mm to (x2, y2) mm on the page view, as the mouse does: down, a move half way,
// a move to the end, up; then the events run.
inline void DragOnPage(TdtpDocument& doc, float x, float y, float x2, float y2) {
  TdtpPage* page = doc.GetCurrentPage();
  const TFloatPoint a = doc.DocToScreen({page->GetDocLeft() + x, page->GetDocTop() + y});
  const TFloatPoint b = doc.DocToScreen({page->GetDocLeft() + x2, page->GetDocTop() + y2});
  doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, int(a.X), int(a.Y));
  doc.MouseMove(vcl::ssLeft, int((a.X + b.X) / 2), int((a.Y + b.Y) / 2));
  doc.MouseMove(vcl::ssLeft, int(b.X), int(b.Y));
  doc.MouseUp(vcl::TMouseButton::mbLeft, 0, int(b.X), int(b.Y));
  SettleFor(30);
}

}  // namespace vistrel::test
