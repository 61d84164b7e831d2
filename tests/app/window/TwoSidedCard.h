// The design the command tests work on: a two-sided 90 x 50 mm card in an 800 x 600 view, the
// front current.
#pragma once

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"

namespace vistrel::test {

inline void MakeTwoSidedCard(TdtpDocument& doc) {
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
  doc.SetBounds(0, 0, 800, 600);
  doc.New();
  doc.SetPageCount(2);
  for (int i = 0; i < 2; ++i) {
    doc.SetCurrentPageIndex(i);
    doc.SetPageWidth(90);
    doc.SetPageHeight(50);
  }
  doc.SetCurrentPageIndex(0);
}

}  // namespace vistrel::test
