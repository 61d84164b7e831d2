// TdtpCropBitmap: the picture shape the application inserts for pictures, logos and backgrounds.
// It shows one rectangle of its picture (the crop rectangle, in picture pixels, which may reach
// beyond the picture) stretched into its box; a double click opens the crop dialog through the
// application's hooks (shapes/dtpAppServices). ConvertBitmapShapesToCrop turns the plain picture
// shapes of a design into crop pictures.
#pragma once

#include <cstdint>

#include "shapes/pictures/dtpBitmapShape.h"

namespace vistrel {

class IdtpPageDocument;

void RegisterCropBitmapUnit();

// Dst becomes W x H, transparent, with the part of cropRect that lies on Src stretched onto the
// part of Dst it maps to (Dst's resampler, pixels copied); the parts of cropRect outside Src stay
// transparent. Each axis maps by its own factor. Nothing is drawn for an empty cropRect or size.
void CropBitmapToSize(const gr32::TBitmap32& Src, gr32::TBitmap32& Dst, const gr32::TRect& cropRect, int32_t W,
                      int32_t H);

// Every top-level shape of exactly the class TdtpBitmapShape on every page of the application's
// document (AppDocument) becomes a crop picture at the same index showing the whole picture.
// Pictures that cannot be decoded are left as they are. Nothing without a document.
void ConvertBitmapShapesToCrop();
// Answers how many pictures were converted.
int32_t ConvertBitmapShapesToCrop(IdtpPageDocument& document);

class TdtpCropBitmap : public TdtpSnapBitmap {
  VISTREL_SHAPE_CLASS();

 public:
  // 300 dots per inch: the most picture pixels per mm of the box the dialog's margin counts.
  static constexpr double cMaxDialogDpm = 11.811023622047244;

  TdtpCropBitmap();

  bool GetAdaptAspectToImage() const { return FAdaptAspectToImage; }
  void SetAdaptAspectToImage(bool value) { FAdaptAspectToImage = value; }
  const gr32::TRect& GetCropRect() const { return FCropRect; }
  // One undo step. When a step fails, the old rectangle stays and the error passes on.
  void SetCropRect(const gr32::TRect& value);
  // The same, repainted with RegenerateSimple.
  void SetCropRectSimple(const gr32::TRect& value);
  int32_t GetImageRotate() const { return FImageRotate; }
  // Degrees the picture was turned after loading (0, 90, 180, 270; 360 is stored too).
  void SetImageRotate(int32_t value);

  // The largest centred rectangle of the box's proportions on the picture; empty without one.
  gr32::TRect GetDefaultCropRect();
  // No decodable picture.
  bool IsEmpty();
  // Asks for a picture when there is none (the application's picture dialog, starting in its
  // backgrounds folder), then runs the crop dialog; OK sets the crop rectangle as one undo step.
  // An unreadable file leaves everything as it was and raises EdtpError.
  void ShowCropDialog();
  // The margin by which the dialog's band may leave the picture: 20 mm of the box in picture
  // pixels, at most 236. 0 without a picture.
  int32_t DialogScale();

  // A background ("BackGr") takes any proportions; a photo ("Photo") resized other than by a
  // corner handle gets the default crop rectangle of its new box.
  void SetDocWidthHeight(float width, float height) override;
  void Edit() override;
  void ImageLoaded() override;
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  void setCropRect(const gr32::TRect& value, bool simple);

  gr32::TRect FCropRect;
  int32_t FImageRotate = 0;
  bool FAdaptAspectToImage = false;
};

}  // namespace vistrel
