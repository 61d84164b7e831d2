/*
 * Holds a vector picture as bytes in a resource and replays it each time the shape is painted.
 * Loading a file ends in a callback that gives a still unsized box its dimensions, and a second
 * callback turns the resource's stream into a metafile object. Painting converts the shape's pen
 * and brush once, then hands the records to PlayRecord, which selects those tools around a record
 * when the overrides are on. The setters store a value and regenerate the shape, so the next
 * painting shows it.
 */
#include "shapes/metafile/dtpExposedMetafile.h"

#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/metafile/Metafile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

// 150 pixels per inch in pixels per millimetre.
constexpr double kPixelsPerMm150 = 5.9055118110236220473;

}  // namespace

VISTREL_SHAPE_CLASS_IMPL(TdtpExposedMetafile, TdtpEffectShape)

void RegisterExposedMetafileUnit() { RegisterShapeClass(TdtpExposedMetafile::StaticClass()); }

std::unique_ptr<TdtpExposedMetafile> CreateShapeForDroppedFile(const std::string& fileName) {
  const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(fileName));
  // The extension was lowered above, so "PIC.WMF" passes as ".wmf"; any other name gives null
  // before a shape is made.
  if (ext != ".emf" && ext != ".wmf") return nullptr;
  auto shape = std::make_unique<TdtpExposedMetafile>();
  shape->GetImage()->LoadFromFile(fileName, 0, 0, 0);
  return shape;
}

TdtpExposedMetafile::TdtpExposedMetafile() : FImage(std::make_unique<TdtpResource>()) {
  // Both handlers hold a plain pointer to this shape, which works because the shape owns the
  // resource and stays at one address.
  FImage->OnObjectFromStream = [this](TdtpResource& sender, std::unique_ptr<TResourceObject>& object) {
    ImageObjectFromStream(sender, object);
  };
  FImage->OnAfterLoadFromFile = [this](TdtpResource& sender) { ImageLoaded(sender); };
}

TdtpExposedMetafile::~TdtpExposedMetafile() = default;

void TdtpExposedMetafile::PenBrushChanged() {
  Regenerate();
  Changed();
}

// Unlike the override flags, the brush is not compared with the old one, so setting an equal brush
// still regenerates.
void TdtpExposedMetafile::SetBrush(const vcl::TBrush& value) {
  FBrush = value;
  PenBrushChanged();
}

void TdtpExposedMetafile::SetPen(const vcl::TPen& value) {
  FPen = value;
  PenBrushChanged();
}

void TdtpExposedMetafile::SetOverrideBrush(bool value) {
  if (value == FOverrideBrush) return;
  FOverrideBrush = value;
  Regenerate();
  Changed();
}

void TdtpExposedMetafile::SetOverridePen(bool value) {
  if (value == FOverridePen) return;
  FOverridePen = value;
  Regenerate();
  Changed();
}

void TdtpExposedMetafile::ImageObjectFromStream(TdtpResource& sender, std::unique_ptr<TResourceObject>& object) {
  auto metafile = std::make_unique<metafile::TMetafile>();
  metafile->LoadFromStream(sender.GetStream());
  // Handed over only after the stream has parsed: if LoadFromStream throws, object keeps what it
  // held.
  object = MakeResourceObject(std::move(metafile));
}

void TdtpExposedMetafile::ImageLoaded(TdtpResource& sender) {
  // One side that is not zero is enough to keep the box, so loading another file into a sized
  // shape does not resize it.
  if (GetDocWidth() != 0 || GetDocHeight() != 0) return;
  TdtpResourceAccess access(sender);
  const auto* mf = ResourceObjectAs<metafile::TMetafile>(sender.GetObjectRef());
  if (!mf) return;
  // A metafile 1500 pixels wide gives 1500 / 5.9055 = 254 mm.
  SetDocWidth(static_cast<float>(mf->GetWidth() / kPixelsPerMm150));
  SetDocHeight(static_cast<float>(mf->GetHeight() / kPixelsPerMm150));
  FixAspectRatio();
}

bool TdtpExposedMetafile::PlayRecord(metafile::TMetafilePlayer& player, const metafile::TMetafileRecord& record) {
  metafile::TGdiPen oldPen;
  metafile::TGdiBrush oldBrush;
  const bool pen = FOverridePen, brush = FOverrideBrush;
  if (pen) oldPen = player.SelectPen(FPlayPen);
  if (brush) oldBrush = player.SelectBrush(FPlayBrush);
  player.PlayRecord(record);
  // The earlier tools go back after the record, so an override lasts for one record and is
  // selected again for the next.
  if (pen) player.SelectPen(oldPen);
  if (brush) player.SelectBrush(oldBrush);
  return true;
}

void TdtpExposedMetafile::PaintCanvas(vcl::TCanvas& canvas, const TDeviceContext&) {
  gr32::TBitmap32* bitmap = canvas.GetBitmap();
  if (!bitmap || bitmap->Empty()) return;
  TdtpResourceAccess access(*FImage);
  FPlayError.clear();
  const metafile::TMetafile* mf = nullptr;
  try {
    mf = ResourceObjectAs<metafile::TMetafile>(FImage->GetObjectRef());
  } catch (const EVistrelError& e) {
    FPlayError = e.what();
    return;
  }
  if (!mf) return;
  // Must be set before Play, because PlayRecord reads both fields for the records it is given.
  FPlayPen = metafile::GdiPenOf(FPen);
  FPlayBrush = metafile::GdiBrushOf(FBrush, FBrush.GetBitmap().get());
  const gr32::TFloatRect dest{static_cast<float>(GetCanvasLeft()), static_cast<float>(GetCanvasTop()),
                              static_cast<float>(GetCanvasRight()), static_cast<float>(GetCanvasBottom())};
  // The canvas works on inverted alpha; the player blends with the real one.
  InvertAlpha(bitmap);
  try {
    metafile::TMetafilePlayer player(*mf, *bitmap, dest);
    player.Play([this](metafile::TMetafilePlayer& p, const metafile::TMetafileRecord& r) { return PlayRecord(p, r); });
  } catch (const EVistrelError& e) {
    // What was drawn before the damaged record stays.
    FPlayError = e.what();
  }
  // Reached after a caught playing error too. The two inversions must stay paired, or the canvas
  // would be left with the wrong alpha.
  InvertAlpha(bitmap);
}

void TdtpExposedMetafile::AddArchiveResourceNames(std::vector<std::string>& names) {
  TdtpEffectShape::AddArchiveResourceNames(names);
  FImage->AddArchiveResourceNames(names);
}

void TdtpExposedMetafile::SetDocument(IdtpShapeDocument* value) {
  TdtpEffectShape::SetDocument(value);
  FImage->SetDocument(value);
}

void TdtpExposedMetafile::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffectShape::SaveToXml(node);
  FImage->SaveToXml(*node->NodeNew("Image"));
  node->WriteBool("OverridePen", FOverridePen);
  // The pen is written only while its override is on; one set with the override off is not kept in
  // the file.
  if (FOverridePen) node->WritePen("Pen", FPen);
  node->WriteBool("OverrideBrush", FOverrideBrush);
  if (FOverrideBrush) {
    node->WriteBrush("Brush", FBrush);
    if (FBrush.GetBitmap()) WriteBitmapToXml(node, "BrushBitmap", FBrush.GetBitmap().get());
  }
}

void TdtpExposedMetafile::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffectShape::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  if (xml::TXmlNode* image = node->NodeByName("Image")) FImage->LoadFromXML(*image);
  SetOverridePen(node->ReadBool("OverridePen", false));
  if (FOverridePen) node->ReadPen("Pen", FPen);
  SetOverrideBrush(node->ReadBool("OverrideBrush", false));
  if (FOverrideBrush) {
    node->ReadBrush("Brush", FBrush);
    std::unique_ptr<vcl::TBitmap> bitmap;
    ReadBitmapFromXml(node, "BrushBitmap", bitmap);
    // When no bitmap was read, null is set on purpose, so the brush does not keep one from before
    // the load.
    FBrush.SetBitmap(bitmap ? std::shared_ptr<const vcl::TBitmap>(std::move(bitmap)) : nullptr);
  }
}

}  // namespace vistrel
