// A picture shape's element as a page or a paste hands it over: read into a plain, snap or crop
// picture in a document, converted as an opened design is, painted small and written again.
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/NativeXml.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"

namespace {

using namespace vistrel;

std::unique_ptr<TdtpBitmapShape> pictureOfClass(size_t which) {
  switch (which % 3) {
    case 0:
      return std::make_unique<TdtpBitmapShape>();
    case 1:
      return std::make_unique<TdtpSnapBitmap>();
    default:
      return std::make_unique<TdtpCropBitmap>();
  }
}

void read(const uint8_t* data, size_t size) {
  xml::TNativeXml xml;
  xml.LoadFromString(fuzz::AsText(data, size));
  TdtpDocument doc;
  // The length picks the class, so that one input always reads the same way.
  TdtpShape* shape = doc.GetShapes(doc.ShapeAdd(pictureOfClass(size)));
  shape->LoadFromXml(xml.GetRoot());
  shape->Loaded();
  ConvertBitmapShapesToCrop(doc);
  shape = doc.GetShapes(0);
  std::unique_ptr<gr32::TBitmap32> b = shape->ExportToBitmap(64, 32, 2, dtScreen);
  if (auto* crop = dynamic_cast<TdtpCropBitmap*>(shape)) {
    (void)crop->GetDefaultCropRect();
    (void)crop->DialogScale();
  }
  auto out = NewXmlDocument("Shape");
  shape->SaveToXml(out->GetRoot());
  (void)out->SaveToString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  gr32::TBitmap32 picture;
  picture.SetSize(6, 4);
  for (int32_t i = 0; i < 24; ++i) picture.GetBits()[i] = gr32::Color32(uint8_t(i * 10), 40, 200, uint8_t(255 - i));
  for (size_t k = 0; k < 3; ++k) {
    std::unique_ptr<TdtpBitmapShape> s = pictureOfClass(k);
    s->GetImage()->LoadFromBitmap(&picture, k == 0 ? ".png" : ".bmp");
    s->SetDocBounds(1, 2, 30, 20);
    if (auto* crop = dynamic_cast<TdtpCropBitmap*>(s.get())) {
      crop->SetCropRect({-1, 1, 5, 5});
      crop->SetImageRotate(90);
      crop->SetAdaptAspectToImage(true);
    }
    auto out = NewXmlDocument("Shape");
    s->SaveToXml(out->GetRoot());
    std::string text = out->SaveToString();
    // Pad to the length that picks this class again.
    while (text.size() % 3 != k) text += ' ';
    all.push_back(std::move(text));
  }
  return all;
}

}  // namespace

// fontconfig keeps its caches where the leak checker cannot see them (the snap pictures' text).
// Weak: the seed writer links the other text targets too, which say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

VISTREL_FUZZ_TARGET(read, seeds)
