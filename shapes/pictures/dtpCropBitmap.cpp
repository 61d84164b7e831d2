/*
 * Shows a chosen rectangle of a picture in the shape's box, and lets the user pick that rectangle
 * in a dialog. The rectangle is in picture pixels and may reach past the picture; painting fills
 * such parts with transparent pixels. Changes to it go through setCropRect, which records undo,
 * regenerates and rolls back on failure, except on loading from XML, which writes the field
 * directly. A newly loaded picture gets either a box fitted to it or a centred crop with the box's
 * proportions. The file also replaces plain bitmap shapes of a document by crop shapes that show
 * the whole picture.
 */
#include "shapes/pictures/dtpCropBitmap.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShapeDocument.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpOrientation.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/PairedCall.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/dtpAppServices.h"
#include "shapes/pictures/dtpCropBand.h"
#include "shapes/effects/dtpMaskEffects.h"

namespace vistrel {

using gr32::TBitmap32;

namespace {

// The largest side of the scratch bitmap a paint crops into: beyond any page at print resolution.
constexpr int32_t cMaxPaintSide = 32768;

// The picture pixels per mm of the box: the smaller of the two axes. A box without size would
// divide by zero; it counts as one picture pixel a millimetre.
double pixelsPerMm(int32_t w, int32_t h, float docWidth, float docHeight) {
  // Written as a negated test so that a NaN size also gives 1. Otherwise a 3000 x 2000 picture in
  // a 100 x 100 mm box gives min(30, 20) = 20.
  if (!(docWidth > 0 && docHeight > 0)) return 1;
  return std::min(w / double(docWidth), h / double(docHeight));
}

// A shape without document counts as not printing.
bool isPrinting(const TdtpShape& shape) {
  const IdtpShapeDocument* doc = shape.GetDocument();
  return doc && doc->GetIsPrinting();
}

using TUndoOff = rtl::TPairedCall<TdtpShape, &TdtpShape::DisableUndo, &TdtpShape::EnableUndo>;

// The screen cursor while a picture loads, back to the default on every way out.
class TBusyCursor {
 public:
  explicit TBusyCursor(IdtpShapeDocument* doc) : FDoc(doc) {
    if (FDoc) FDoc->SetScreenCursor(vcl::crHourGlass);
  }
  ~TBusyCursor() {
    if (FDoc) FDoc->SetScreenCursor(vcl::crDefault);
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  IdtpShapeDocument* FDoc;
};

// A value put back when the scope ends, however it ends.
template <class T>
class TRestore {
 public:
  // FOld is copied in the initialiser list, before the body overwrites the variable; reading it
  // later would save the temporary value.
  TRestore(T& ref, T value) : FRef(ref), FOld(ref) { FRef = value; }
  ~TRestore() { FRef = FOld; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FRef;
  T FOld;
};

}  // namespace

VISTREL_SHAPE_CLASS_IMPL(TdtpCropBitmap, TdtpSnapBitmap)

void RegisterCropBitmapUnit() { RegisterShapeClass(TdtpCropBitmap::StaticClass()); }

void CropBitmapToSize(const TBitmap32& Src, TBitmap32& Dst, const gr32::TRect& cropRect, int32_t W, int32_t H) {
  W = std::max(W, 0);
  H = std::max(H, 0);
  Dst.SetSize(W, H);
  // Cleared before the checks below, so an early return still leaves a W x H bitmap of transparent
  // pixels.
  Dst.Clear(0);
  if (W == 0 || H == 0 || cropRect.IsEmpty() || Src.Empty()) return;
  const int32_t sw = Src.GetWidth(), sh = Src.GetHeight();
  // The part of the crop that really lies on the picture. The scale below still comes from the
  // whole cropRect, so a crop that overhangs the picture does not enlarge it.
  const gr32::TRect S{std::max(cropRect.Left, 0), std::max(cropRect.Top, 0), std::min(cropRect.Right, sw),
                      std::min(cropRect.Bottom, sh)};
  if (S.IsEmpty()) return;
  // In 64 bits: a stored rectangle may span more than the integer range.
  const double fx = double(W) / (int64_t(cropRect.Right) - cropRect.Left);
  const double fy = double(H) / (int64_t(cropRect.Bottom) - cropRect.Top);
  gr32::TRect D = Dst.GetBoundsRect();
  // The target shrinks by the same overhang. With a picture 100 wide, a crop from -20 to 120 and W
  // = 280, fx is 2, so D runs from 40 to 240 and the 100 pixels fill 200.
  if (cropRect.Left < 0) D.Left = RoundCropCoordinate(-double(cropRect.Left) * fx);
  if (sw < cropRect.Right) D.Right -= RoundCropCoordinate((double(cropRect.Right) - sw) * fx);
  if (cropRect.Top < 0) D.Top = RoundCropCoordinate(-double(cropRect.Top) * fy);
  if (sh < cropRect.Bottom) D.Bottom -= RoundCropCoordinate((double(cropRect.Bottom) - sh) * fy);
  // Rounding can leave a thin strip without any target pixel.
  if (D.IsEmpty()) return;
  StretchBitmap32(Dst, D, Dst.GetClipRect(), Src, S, Dst.GetResampler(), gr32::dmOpaque, nullptr);
}

void ConvertBitmapShapesToCrop() {
  if (IdtpPageDocument* doc = AppDocument()) ConvertBitmapShapesToCrop(*doc);
}

int32_t ConvertBitmapShapesToCrop(IdtpPageDocument& document) {
  int32_t converted = 0;
  for (int32_t p = 0; p < document.GetPageCount(); ++p) {
    TdtpPage* page = document.GetPages(p);
    if (!page) continue;
    page->LoadPageAsNeeded();
    // The count can be read once: each pass inserts a copy and then deletes either that copy or
    // the original, so the number of shapes ends as it began.
    const int32_t n = page->GetShapeCount();
    for (int32_t i = 0; i < n; ++i) {
      TdtpShape* shape = page->GetShapes(i);
      // An exact class test, not a cast: snap and crop shapes derive from TdtpBitmapShape and must
      // not be converted.
      if (!shape || shape->ClassType() != TdtpBitmapShape::StaticClass()) continue;
      // On the page before the copy is made: a copy without document has no archive to put the
      // picture's stream in, and deleting the old shape would take the stream with it.
      auto owned = std::make_unique<TdtpCropBitmap>();
      TdtpCropBitmap* crop = owned.get();
      page->ShapeInsert(i + 1, std::move(owned));
      crop->Assign(shape);
      gr32::TRect whole;
      {
        // The block ends the access before the copy can be deleted below.
        TdtpResourceAccess access(*crop->GetImage());
        const TBitmap32* bitmap = crop->IsEmpty() ? nullptr : crop->GetImage()->GetBitmap();
        if (bitmap) whole = bitmap->GetClipRect();
      }
      // Without a usable picture the copy goes again and the original stays at index i.
      if (whole.IsEmpty()) {
        page->ShapeDelete(i + 1);
        continue;
      }
      crop->SetCropRect(whole);
      crop->SetBHandleEdgeColor(0xFFFFFF);
      crop->Regenerate();
      // The original goes last, when the copy is complete; the copy then moves from i + 1 to i and
      // takes its place in the order.
      page->ShapeDelete(i);
      ++converted;
    }
  }
  return converted;
}

TdtpCropBitmap::TdtpCropBitmap() {
  FImage->Clear();
  FImage->SetStorage(rsEmbedded);
  SetBHandleEdgeColor(0xFFFFFF);
  SetMustCache(true);
}

void TdtpCropBitmap::setCropRect(const gr32::TRect& value, bool simple) {
  if (value == FCropRect) return;
  const gr32::TRect old = FCropRect;
  try {
    {
      // The old edges are recorded before the field changes, under the same names that
      // SetPropertyByName accepts.
      TUndoGuard undo(*this);
      AddUndoInteger(cmdSetProp, "CropRectLeft", old.Left);
      AddUndoInteger(cmdSetProp, "CropRectTop", old.Top);
      AddUndoInteger(cmdSetProp, "CropRectRight", old.Right);
      AddUndoInteger(cmdSetProp, "CropRectBottom", old.Bottom);
    }
    FCropRect = value;
    if (simple)
      RegenerateSimple();
    else
      Regenerate();
    Changed();
  } catch (...) {
    // The picture keeps showing what it showed; the caller hears why the change failed.
    FCropRect = old;
    // A second failure is swallowed here so that the throw below passes on the first one, which
    // tells why the change failed.
    try {
      Regenerate();
      Changed();
    } catch (...) {
    }
    throw;
  }
}

void TdtpCropBitmap::SetCropRect(const gr32::TRect& value) { setCropRect(value, false); }

void TdtpCropBitmap::SetCropRectSimple(const gr32::TRect& value) { setCropRect(value, true); }

void TdtpCropBitmap::SetImageRotate(int32_t value) {
  if (value == FImageRotate) return;
  AddUndoInteger(cmdSetProp, "ImageRotate", FImageRotate);
  // Stores the angle only. No pixels turn here; that happens in LoadFromXml for a linked file.
  FImageRotate = value;
  Changed();
}

bool TdtpCropBitmap::IsEmpty() {
  TdtpResourceAccess access(*FImage);
  // A picture that cannot be decoded counts as empty too, because PictureOrNil answers null for
  // it.
  return PictureOrNil() == nullptr;
}

gr32::TRect TdtpCropBitmap::GetDefaultCropRect() {
  TdtpResourceAccess access(*FImage);
  const TBitmap32* bitmap = PictureOrNil();
  if (!bitmap) return {};
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  const float dw = GetDocWidth(), dh = GetDocHeight();
  const double k = pixelsPerMm(w, h, dw, dh);
  // k never exceeds either ratio, so the rectangle stays on the picture.
  const int32_t cw = std::clamp(RoundCropCoordinate(dw * k), 0, w), ch = std::clamp(RoundCropCoordinate(dh * k), 0, h);
  // Centres the crop. A 3000 x 2000 picture in a 100 x 100 mm box has k = 20, so cw and ch are
  // 2000 and the result is {500, 0, 2500, 2000}.
  const int32_t left = (w - cw) / 2, top = (h - ch) / 2;
  return {left, top, left + cw, top + ch};
}

int32_t TdtpCropBitmap::DialogScale() {
  TdtpResourceAccess access(*FImage);
  const TBitmap32* bitmap = PictureOrNil();
  if (!bitmap) return 0;
  double k = pixelsPerMm(bitmap->GetWidth(), bitmap->GetHeight(), GetDocWidth(), GetDocHeight());
  // The margin is 20 mm of the box in picture pixels: at 5 pixels per mm it is 100, provided the
  // cap is not lower.
  return RoundCropCoordinate(20 * std::min(k, cMaxDialogDpm));
}

void TdtpCropBitmap::SetDocWidthHeight(float width, float height) {
  // Read before the base call changes the size. A box with both sides zero is being sized for the
  // first time and keeps its crop.
  const bool sized = GetDocWidth() != 0 || GetDocHeight() != 0;
  if (sized && GetName() == "BackGr") SetPreserveAspect(false);
  // The corners of the application's handle style are 0, 2, 4 and 6: they keep the photo's crop.
  const int32_t handle = GetDragHandle();
  const bool corner = handle == 0 || handle == 2 || handle == 4 || handle == 6;
  const bool recrop =
      sized && GetName() == "Photo" && FCropRect.Right > 0 && FCropRect.Bottom > 0 && !corner && !IsEmpty();
  TdtpSnapBitmap::SetDocWidthHeight(width, height);
  // Must follow the base call, because the default crop is worked out from the new box.
  if (recrop) SetCropRect(GetDefaultCropRect());
}

void TdtpCropBitmap::ImageLoaded() {
  // Lives until the function returns, so it also covers the crop changes below, which would
  // otherwise record undo steps.
  TUndoOff undoOff(*this);
  int32_t w = 0, h = 0;
  {
    TdtpResourceAccess access(*FImage);
    const TBitmap32* bitmap = PictureOrNil();
    SetPlaceholderVisible(bitmap == nullptr);
    if (!bitmap) return;
    w = bitmap->GetWidth();
    h = bitmap->GetHeight();
  }
  // The numbers were copied out, so the access is already released here. With FAdaptAspectToImage
  // this full rectangle is the final crop and the box takes the picture's proportions; otherwise
  // the box stays and a centred crop replaces it.
  SetCropRect({0, 0, w, h});
  if (FAdaptAspectToImage)
    KeepAreaForPicture(w, h);
  else
    SetCropRect(GetDefaultCropRect());
  if (GetPreserveAspect()) FixAspectRatio();
}

void TdtpCropBitmap::PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) {
  TdtpResourceAccess access(*FImage);
  TBitmap32* picture = PictureOrNil();
  if (!picture || picture->Empty()) return;
  TBitmap32 scaled;
  int32_t work = 2;
  if (!GetPreview()) work = isPrinting(*this) ? 0 : 1;
  SetBitmapResampler(scaled, work);
  SetBitmapResampler(bitmap, work);
  SetBitmapResampler(*picture, 2);
  // The scratch bitmap has the box's size in device pixels: 100 mm at 4 pixels per mm gives 400.
  const int32_t w = RoundCropCoordinate(GetDocWidth() * double(device.ActualDpm));
  const int32_t h = RoundCropCoordinate(GetDocHeight() * double(device.ActualDpm));
  // Checked before anything is allocated: a box with a side above the limit, or one that rounds to
  // nothing, is not painted at all.
  if (w <= 0 || h <= 0 || w > cMaxPaintSide || h > cMaxPaintSide) return;
  CropBitmapToSize(*picture, scaled, FCropRect, w, h);
  // Opaque copying, unlike the blending in the base class: transparent parts of the crop overwrite
  // what was in the target.
  StretchBitmap32(bitmap, CanvasRect(), bitmap.GetClipRect(), scaled, scaled.GetBoundsRect(), bitmap.GetResampler(),
                  gr32::dmOpaque, nullptr);
}

void TdtpCropBitmap::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpSnapBitmap::SetPropertyByName(name, value);
  if (rtl::SameText(name, "ImageRotate")) {
    SetImageRotate(rtl::StrToIntDef(value, 0));
    return;
  }
  // Each call changes one edge of a copy, so the other three keep their values. Text that is not a
  // number counts as 0.
  gr32::TRect r = FCropRect;
  if (rtl::SameText(name, "CropRectLeft"))
    r.Left = rtl::StrToIntDef(value, 0);
  else if (rtl::SameText(name, "CropRectTop"))
    r.Top = rtl::StrToIntDef(value, 0);
  else if (rtl::SameText(name, "CropRectRight"))
    r.Right = rtl::StrToIntDef(value, 0);
  else if (rtl::SameText(name, "CropRectBottom"))
    r.Bottom = rtl::StrToIntDef(value, 0);
  // Also keeps a name that is none of the four edges from reaching the setter.
  if (!(r == FCropRect)) SetCropRect(r);
}

void TdtpCropBitmap::Edit() {
  // An assigned handler takes the place of the crop dialog, and the closing calls below are then
  // not made here.
  if (OnDblClick) {
    TdtpSnapBitmap::Edit();
    return;
  }
  // The edit ends whatever the dialog did, a failed load included.
  struct TEditClose {
    TdtpCropBitmap& shape;
    ~TEditClose() {
      IdtpShapeDocument* doc = shape.GetDocument();
      if (!doc) return;
      // Destructors may not let an exception out, least of all while another one is passing, so
      // the library's errors end here.
      try {
        doc->DoEditClose(false);
        doc->ReleasePressAfterModal();
      } catch (const EVistrelError&) {
      }
    }
  } close{*this};
  ShowCropDialog();
}

void TdtpCropBitmap::ShowCropDialog() {
  if (IsEmpty()) {
    const std::optional<std::string> file = AppOpenPicture(AppBackgroundsFolder());
    if (file) {
      // The cursor and the flag below are both restored at the end of this block, before the crop
      // dialog opens.
      TBusyCursor busy(GetDocument());
      // The dialog's picture is cropped to the box, never the box fitted to the picture.
      TRestore<bool> adapt(FAdaptAspectToImage, false);
      // These stay zero when the shape has no document; the page size also stays zero when there
      // is no current page.
      float pageWidth = 0, pageHeight = 0, dpi = 0;
      if (const IdtpShapeDocument* doc = GetDocument()) {
        if (const TdtpPage* page = doc->GetCurrentPage()) {
          pageWidth = page->GetDocWidth();
          pageHeight = page->GetDocHeight();
        }
        // The dialog's picture loads at twice the dpi of the other loads.
        dpi = 2 * PictureLoadDpi(doc);
      }
      LoadPictureFile(*file, pageWidth, pageHeight, dpi);
    }
  }
  // Still empty when the user cancelled the file dialog. A file that cannot be read does not get
  // this far, since LoadPictureFile throws.
  if (IsEmpty()) return;
  // A right edge of 0 stands for a crop that was never set, which is also what LoadFromXml gives
  // when the value is missing.
  if (FCropRect.Right == 0) SetCropRect(GetDefaultCropRect());
  std::optional<gr32::TRect> chosen;
  {
    // Held while the dialog is open, because the request carries a plain pointer to the bitmap.
    // Only the chosen rectangle leaves the block, so the crop changes after the release.
    TdtpResourceAccess access(*FImage);
    const TBitmap32* picture = PictureOrNil();
    if (!picture) return;
    TdtpCropDialogRequest request;
    request.Picture = picture;
    request.CropRect = FCropRect;
    request.Scale = DialogScale();
    request.Shape = this;
    request.Mask = dynamic_cast<TdtpMaskEffect*>(EffectByClass(TdtpMaskEffect::StaticClass()));
    request.Caption = lang::LangConstant("strselcrop");
    request.OkCaption = lang::LangConstant("dlgok");
    chosen = AppCropPicture(request);
  }
  if (!chosen) return;
  SetCropRect(*chosen);
  SetPreview(false);
  // Needed even after SetCropRect, which returns early when the user confirms an unchanged
  // rectangle although the preview flag may have changed.
  Regenerate();
}

void TdtpCropBitmap::LoadFromXml(xml::TXmlNode* node) {
  TdtpSnapBitmap::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  if (node->NodeByName("TempImage"))
    if (IdtpShapeDocument* doc = GetDocument()) doc->RequestUpgrade();
  // Written straight to the field, so loading adds no undo entries and does not regenerate for the
  // crop.
  FCropRect = {node->ReadInteger("CropRectLeft", 0), node->ReadInteger("CropRectTop", 0),
               node->ReadInteger("CropRectRight", 0), node->ReadInteger("CropRectBottom", 0)};
  FAdaptAspectToImage = node->ReadBool("AdaptAspectToImage", false);
  // Only a linked file comes back unturned from disk; stored pixels were turned already.
  if (FImage->GetStorage() == rsExternal) {
    SetImageRotate(node->ReadInteger("ImageRotate", 0));
    TdtpResourceAccess access(*FImage);
    if (TBitmap32* bitmap = PictureOrNil()) {
      bool turned = true;
      switch (FImageRotate) {
        case 90:
          RotateBitmapRight(*bitmap);
          break;
        case 180:
          RotateBitmap180(*bitmap);
          break;
        case 270:
          RotateBitmapLeft(*bitmap);
          break;
        // An angle other than 90, 180 or 270 leaves the pixels as read, and the resource is then
        // not marked as changed.
        default:
          turned = false;
      }
      // Modified, so the cache thread keeps the turned pixels instead of reading the file again.
      if (turned) FImage->BitmapChanged();
    }
  }
  // Comes last, when the picture is in place, and overrules the visibility that the loaded
  // children brought with them.
  SetPlaceholderVisible(IsEmpty());
}

void TdtpCropBitmap::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpSnapBitmap::SaveToXml(node);
  node->WriteInteger("CropRectLeft", FCropRect.Left);
  node->WriteInteger("CropRectTop", FCropRect.Top);
  node->WriteInteger("CropRectRight", FCropRect.Right);
  node->WriteInteger("CropRectBottom", FCropRect.Bottom);
  node->WriteBool("AdaptAspectToImage", FAdaptAspectToImage);
  // Written for every kind of storage, though LoadFromXml reads it back only for a linked file.
  node->WriteInteger("ImageRotate", FImageRotate);
}

}  // namespace vistrel
