// A one-page card holding one crop picture with a pattern drawn in the test, saved as a design
// file, and the wait for the main window to show the picture frame.
#pragma once

#include <memory>
#include <string>

#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/pictures/PictureFrame.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"

namespace vistrel::test {

// A 90 x 50 mm card with "photo", a w x h pattern picture shown whole at (left, top) mm, size mm.
inline void MakePictureCard(const std::string& fileName, int32_t w, int32_t h, float left, float top, float width,
                            float height) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  auto crop = std::make_unique<TdtpCropBitmap>();
  GivePattern(*crop, w, h);
  crop->SetDocBounds(left, top, width, height);
  crop->SetName("photo");
  doc.ShapeAdd(std::move(crop));
  app::WriteDesignFile(doc, fileName);
}

// The picture frame once the window has bound it; nil when another frame stays.
inline editors::TfrBitmapShape* PictureFrameOf(app::TfrmMain& window) {
  WaitForEvents([&] { return dynamic_cast<editors::TfrBitmapShape*>(window.Frames().ShapeFrame()) != nullptr; });
  Settle();
  return dynamic_cast<editors::TfrBitmapShape*>(window.Frames().ShapeFrame());
}

}  // namespace vistrel::test
