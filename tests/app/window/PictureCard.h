// Picture cards for the window tests: a 90 x 50 mm card of one page holding one picture, kept in
// the design's archive, or one crop picture with a pattern drawn in the test; and the wait for the
// main window to show the picture frame.
#pragma once

#include <memory>
#include <string>

#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/pictures/PictureFrame.h"
#include "platform/gr32/GR32.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"

namespace vistrel::test {

struct TPictureCard {
  TdtpDocument Doc;
  TdtpBitmapShape* Picture = nullptr;

  // The picture's pixels on a picture shape at left, top, width x height mm.
  TPictureCard(const gr32::TBitmap32& picture, float left, float top, float width, float height) {
    Doc.SetBounds(0, 0, 400, 300);
    Doc.New();
    Doc.SetPageCount(1);
    Doc.GetPages(0)->SetPageWidth(90);
    Doc.GetPages(0)->SetPageHeight(50);
    auto shape = std::make_unique<TdtpBitmapShape>();
    Picture = shape.get();
    Doc.ShapeAdd(std::move(shape));
    Picture->SetName("picture");
    Picture->SetStorage(rsArchive);
    Picture->GetImage()->SetBitmap(&picture);
    Picture->SetDocBounds(left, top, width, height);
  }
  void Write(const std::string& fileName) { app::WriteDesignFile(Doc, fileName); }
};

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
