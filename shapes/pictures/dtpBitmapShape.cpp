/*
 * Implements a shape that stretches one bitmap over its box, and a variant with a placeholder for
 * the time it has no picture. The base shape owns the bitmap resource, whose load and change
 * callbacks return as the virtual calls ImageLoaded and ImageChanged. A file goes through a trial
 * load first, then into the shape's own resource, and ImageLoaded then fits the box to the
 * picture. The base sizes the box from the pixel count, while the variant keeps the box's area and
 * centre. Code that touches the pixels holds a TdtpResourceAccess while it uses the pointer from
 * PictureOrNil.
 */
#include "shapes/pictures/dtpBitmapShape.h"

#include <cmath>

#include "docengine/model/dtpShapeDocument.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/raster/dtpStretch.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {

namespace {

// Shared by the frame and the memo, so that both follow a change of the box in the same way.
const TShapeAnchors cPlaceholderAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock};

}  // namespace

VISTREL_SHAPE_CLASS_IMPL(TdtpBitmapShape, TdtpEffectShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpSnapBitmap, TdtpBitmapShape)

void RegisterBitmapShapeUnit() {
  RegisterShapeClass(TdtpBitmapShape::StaticClass());
  RegisterShapeClass(TdtpSnapBitmap::StaticClass());
}

// --- TdtpBitmapShape ----------------------------------------------------------------------------

TdtpBitmapShape::TdtpBitmapShape() : FImage(std::make_unique<TdtpBitmapResource>()) {
  // Virtual calls through this, so a subclass's handlers are the ones that run.
  FImage->OnAfterLoadFromFile = [this](TdtpResource&) { ImageLoaded(); };
  FImage->OnObjectChanged = [this](TdtpResource&) { ImageChanged(); };
  SetInsertCursor(crDtpCrossImage);
}

TdtpBitmapShape::~TdtpBitmapShape() {
  // The handlers name this shape; the resource may still fire while it goes.
  FImage->OnAfterLoadFromFile = nullptr;
  FImage->OnObjectChanged = nullptr;
}

gr32::TBitmap32* TdtpBitmapShape::PictureOrNil() {
  // An EVistrelError while decoding becomes null, so callers treat a damaged picture like an
  // absent one; other exceptions pass through.
  try {
    return FImage->GetBitmap();
  } catch (const EVistrelError&) {
    return nullptr;
  }
}

void TdtpBitmapShape::LoadPictureFile(const std::string& fileName, float widthMm, float heightMm, float dpi) {
  // Tried on a resource of its own first: the shape's LoadFromFile clears the old picture before
  // it knows whether the new one reads.
  std::string reason;
  try {
    TdtpBitmapResource probe;
    probe.LoadFromFile(fileName, widthMm, heightMm, dpi);
    TdtpResourceAccess access(probe);
    const gr32::TBitmap32* bitmap = probe.GetBitmap();
    // No exception does not mean success: a load may also end without pixels, and only then is the
    // disk asked which of the two reasons applies.
    if (!bitmap || bitmap->Empty())
      reason = rtl::FileExists(fileName) ? "not a picture the program can read" : "File does not exist";
  } catch (const EVistrelError& e) {
    reason = e.what();
    // A kind the open dialogs list but nothing here can read (".msk") says so in the user's language.
    std::string kind = lang::LangConstant("pictureunreadable");
    const size_t at = kind.find("%s");
    // The translated text is used only if it holds "%s", which the extension replaces: for "a.msk"
    // the two characters become ".msk". Otherwise the plain reason stays.
    if (reason == "Unknown picture format" && at != std::string::npos && RasterClassByFileName(fileName))
      reason = kind.replace(at, 2, rtl::ExtractFileExt(fileName));
  }
  if (!reason.empty())
    throw EdtpError(rtl::Format("Cannot read the picture \"%s\": %s", fileName.c_str(), reason.c_str()));
  // The first step that touches the shape. A readable file is thus loaded twice, and this second
  // load fires ImageLoaded through the handler set in the constructor.
  FImage->LoadFromFile(fileName, widthMm, heightMm, dpi);
}

void TdtpBitmapShape::ImageLoaded() {
  TdtpResourceAccess access(*FImage);
  const gr32::TBitmap32* bitmap = PictureOrNil();
  if (!bitmap) return;
  // The top left corner stays and only the size changes: 1200 x 900 pixels become 203.2 x 152.4
  // mm.
  SetDocBounds(GetDocLeft(), GetDocTop(), static_cast<float>(bitmap->GetWidth() / cPixelsPerMm150),
               static_cast<float>(bitmap->GetHeight() / cPixelsPerMm150));
  // Comes after SetDocBounds so that it works on the new box, not the old one.
  FixAspectRatio();
  Regenerate();
}

void TdtpBitmapShape::ImageChanged() { Refresh(); }

void TdtpBitmapShape::AddArchiveResourceNames(std::vector<std::string>& names) {
  TdtpEffectShape::AddArchiveResourceNames(names);
  FImage->AddArchiveResourceNames(names);
}

void TdtpBitmapShape::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  TdtpResourceAccess access(*FImage);
  const gr32::TBitmap32* picture = PictureOrNil();
  if (!picture || picture->Empty()) return;
  // Blending lets what lies below show through the picture's transparent pixels. The access above
  // must last until this call returns, since picture points into the resource.
  StretchBitmap32(bitmap, CanvasRect(), bitmap.GetClipRect(), *picture, picture->GetBoundsRect(),
                  bitmap.GetResampler(), gr32::dmBlend, nullptr);
}

void TdtpBitmapShape::SetDocument(IdtpShapeDocument* value) {
  TdtpEffectShape::SetDocument(value);
  FImage->SetDocument(value);
}

TdtpResourceStorage TdtpBitmapShape::GetStorage() { return FImage->GetStorage(); }

void TdtpBitmapShape::SetStorage(TdtpResourceStorage value) { FImage->SetStorage(value); }

void TdtpBitmapShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffectShape::LoadFromXml(node);
  // An element without an "Image" node leaves the resource as it is.
  if (xml::TXmlNode* image = node->NodeByName("Image")) FImage->LoadFromXML(*image);
}

void TdtpBitmapShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffectShape::SaveToXml(node);
  FImage->SaveToXml(*node->NodeNew("Image"));
}

// --- TdtpSnapBitmap -----------------------------------------------------------------------------

TdtpSnapBitmap::TdtpSnapBitmap() {
  auto frame = std::make_unique<TdtpRectangleShape>();
  frame->SetOutlineColor(0xFFFFFF);
  frame->SetOutlineWidth(0);
  frame->SetFillColor(0xFFFFFF);
  frame->SetAnchors(cPlaceholderAnchors);
  frame->SetDocBounds(0, 0, 120, 80);
  frame->SetAutoCreated(true);
  // The order of the two ShapeAdd calls matters: GetFrame expects the frame as child 0 and GetMemo
  // the memo as child 1.
  ShapeAdd(std::move(frame));

  auto memo = std::make_unique<TdtpPolygonMemo>();
  memo->SetFontHeightPts(8);
  memo->SetFontName("Tahoma");
  memo->SetText(u"Place image here");
  memo->SetAlignment(taCenter);
  memo->SetAutoSize(false);
  memo->SetVertAlign(alMiddle);
  memo->SetAllowEdit(false);
  memo->SetAnchors(cPlaceholderAnchors);
  // Leaves a 2 mm border inside the 120 x 80 frame: 2 + 116 + 2 = 120 and 2 + 76 + 2 = 80.
  memo->SetDocBounds(2, 2, 116, 76);
  memo->SetAutoCreated(true);
  ShapeAdd(std::move(memo));

  // Called last, when both children have their bounds, because the box is derived from them.
  FitToChildren();
}

// A child of another type at this index also gives null, so callers test the result.
TdtpRectangleShape* TdtpSnapBitmap::GetFrame() const { return dynamic_cast<TdtpRectangleShape*>(GetShapes(0)); }

TdtpPolygonMemo* TdtpSnapBitmap::GetMemo() const { return dynamic_cast<TdtpPolygonMemo*>(GetShapes(1)); }

bool TdtpSnapBitmap::GetPlaceholderVisible() const {
  const TdtpRectangleShape* frame = GetFrame();
  // The frame alone answers for both children; without a frame the placeholder counts as hidden,
  // even if the memo is still there.
  return frame && frame->GetVisible();
}

void TdtpSnapBitmap::SetPlaceholderVisible(bool value) {
  if (TdtpRectangleShape* frame = GetFrame()) frame->SetVisible(value);
  if (TdtpPolygonMemo* memo = GetMemo()) memo->SetVisible(value);
}

THitTestInfo TdtpSnapBitmap::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
  const THitTestInfo info = TdtpBitmapShape::GetHitTestInfoDblClickAt(pos, shape);
  // A hit on the frame or the memo is reported as a hit on this shape, so a double click on the
  // placeholder reaches the picture shape. A null shape stays null.
  if (shape) shape = this;
  return info;
}

bool TdtpSnapBitmap::KeepAreaForPicture(int32_t w, int32_t h) {
  const double p = double(w) * h;
  const double a = double(GetDocWidth()) * GetDocHeight();
  // The negated comparisons also refuse a NaN area, which a plain "<= 0" test would let through to
  // the square root.
  if (!(p > 0) || !(a > 0) || !std::isfinite(a)) return false;
  // For a 400 x 100 picture in a 100 x 100 box, c = sqrt(40000 / 10000) = 2, so the box becomes
  // 200 x 50 with the same area. Its left edge moves by -50 and its top by +25, which keeps the
  // centre.
  const double c = std::sqrt(p / a);
  const double width = w / c, height = h / c;
  SetDocBounds(static_cast<float>(GetDocLeft() + (GetDocWidth() - width) / 2),
               static_cast<float>(GetDocTop() + (GetDocHeight() - height) / 2), static_cast<float>(width),
               static_cast<float>(height));
  return true;
}

void TdtpSnapBitmap::ImageLoaded() {
  TdtpResourceAccess access(*FImage);
  const gr32::TBitmap32* bitmap = PictureOrNil();
  // Set before the early return, so the placeholder comes back when a load leaves no usable
  // bitmap.
  SetPlaceholderVisible(bitmap == nullptr);
  if (!bitmap || !KeepAreaForPicture(bitmap->GetWidth(), bitmap->GetHeight())) return;
  FixAspectRatio();
  Regenerate();
}

}  // namespace vistrel
