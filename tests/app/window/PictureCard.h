// A 90 x 50 mm card of one page holding one picture, kept in the design's archive.
#pragma once

#include <memory>
#include <string>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/gr32/GR32.h"
#include "shapes/pictures/dtpBitmapShape.h"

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

}  // namespace vistrel::test
