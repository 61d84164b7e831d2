// The picture shapes: TdtpBitmapShape, one picture resource stretched and blended into the box,
// and TdtpSnapBitmap, which shows a white frame with "Place image here" while it has no picture
// and takes a picture's proportions at the area and centre its box had.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/resources/dtpBitmapResource.h"

namespace vistrel {

class TdtpRectangleShape;
class TdtpPolygonMemo;

void RegisterBitmapShapeUnit();

// 150 dots per inch in pixels per millimetre: the size a plain picture takes on load.
inline constexpr double cPixelsPerMm150 = 5.9055118110236220473;

class TdtpBitmapShape : public TdtpEffectShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpBitmapShape();
  ~TdtpBitmapShape() override;

  // Owned by the shape. Load files with its LoadFromFile, set pixels with SetBitmap, and hold a
  // TdtpResourceAccess around direct work on its bitmap.
  TdtpBitmapResource* GetImage() const { return FImage.get(); }

  // Loads a picture file into Image (widthMm x heightMm at dpi is what it is shrunk for, as the
  // resource's LoadFromFile). A file that is missing or cannot be decoded leaves the shape and
  // its picture as they were and raises EdtpError "Cannot read the picture \"<file>\": <reason>".
  void LoadPictureFile(const std::string& fileName, float widthMm, float heightMm, float dpi);

  // The handlers of the resource's OnAfterLoadFromFile and OnObjectChanged.
  virtual void ImageLoaded();
  virtual void ImageChanged();

  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetDocument(IdtpShapeDocument* value) override;
  TdtpResourceStorage GetStorage() override;
  void SetStorage(TdtpResourceStorage value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  // The picture's bitmap under the caller's access; nil when there is none or it cannot be
  // decoded (a damaged picture paints nothing rather than failing the whole page).
  gr32::TBitmap32* PictureOrNil();

  std::unique_ptr<TdtpBitmapResource> FImage;
};

class TdtpSnapBitmap : public TdtpBitmapShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpSnapBitmap();

  // Children 0 and 1; nil when a damaged element took them away.
  TdtpRectangleShape* GetFrame() const;
  TdtpPolygonMemo* GetMemo() const;
  bool GetPlaceholderVisible() const;
  void SetPlaceholderVisible(bool value);

  THitTestInfo GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) override;
  void ImageLoaded() override;

 protected:
  // The box takes the proportions of a w x h picture at its own area and centre; false (nothing
  // changed) when the picture or the box has no area.
  bool KeepAreaForPicture(int32_t w, int32_t h);
};

}  // namespace vistrel
