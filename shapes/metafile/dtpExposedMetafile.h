// TdtpExposedMetafile: a WMF or EMF picture (clip-art) as a shape. The metafile's bytes live in a
// plain resource; painting plays it record by record into the box, and the shape's own pen and
// brush may replace those of every record (to recolour a clip-art).
//
// The metafile's size in pixels is its frame at 96 pixels per inch for EMF, and its placeable box
// at the box's own units per inch for WMF (a WMF without that header: its window extent); a new
// shape takes that size at 150 pixels per inch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

void RegisterExposedMetafileUnit();

class TdtpExposedMetafile;

// The shape a file dropped on the document (or inserted) opens as when it is a metafile: for
// "*.emf" and "*.wmf" (any case) a new metafile shape with the file loaded and sized from it;
// nullptr for any other file. A damaged metafile raises the metafile layer's error.
std::unique_ptr<TdtpExposedMetafile> CreateShapeForDroppedFile(const std::string& fileName);

class TdtpExposedMetafile : public TdtpEffectShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpExposedMetafile();
  ~TdtpExposedMetafile() override;

  const vcl::TBrush& GetBrush() const { return FBrush; }
  void SetBrush(const vcl::TBrush& value);
  const vcl::TPen& GetPen() const { return FPen; }
  void SetPen(const vcl::TPen& value);
  bool GetOverrideBrush() const { return FOverrideBrush; }
  void SetOverrideBrush(bool value);
  bool GetOverridePen() const { return FOverridePen; }
  void SetOverridePen(bool value);
  // Owned by the shape.
  TdtpResource* GetImage() const { return FImage.get(); }

  // Called for each record while the metafile is painted: plays it with the shape's pen and brush
  // selected when the overrides are on. Answers true to go on.
  virtual bool PlayRecord(metafile::TMetafilePlayer& player, const metafile::TMetafileRecord& record);

  // The error that ended the last painting early (a damaged record); empty when it played through.
  const std::string& GetPlayError() const { return FPlayError; }

  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  void SetDocument(IdtpShapeDocument* value) override;
  bool UseCanvasPainting() const override { return true; }
  void PaintCanvas(vcl::TCanvas& canvas, const TDeviceContext& device) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  void PenBrushChanged();
  void ImageObjectFromStream(TdtpResource& sender, std::unique_ptr<TResourceObject>& object);
  void ImageLoaded(TdtpResource& sender);

  bool FOverrideBrush = false;
  bool FOverridePen = false;
  vcl::TBrush FBrush;
  vcl::TPen FPen;
  std::unique_ptr<TdtpResource> FImage;
  // The pen and brush in the player's terms, made once per painting.
  metafile::TGdiPen FPlayPen;
  metafile::TGdiBrush FPlayBrush;
  std::string FPlayError;
};

}  // namespace vistrel
