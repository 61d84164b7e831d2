// The mask effect: an ordered list of masks, each painting an 8-bit map over the shape's view that is
// combined with the shape's alpha by the mask's operation. The masks: the plain base (a map of 0),
// the feather mask (the shape's own alpha blurred and sharpened again), the bitmap mask (a picture
// resource placed in a rectangle) and the polygon mask (an ellipse, rounded rectangle, star, glyph
// outlines or the caller's points, placed in a rectangle). The unit also holds the mask class
// registry and CombineMaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/resources/dtpBitmapResource.h"

namespace vistrel {

enum TdtpMaskOperation : int32_t {
  moMultiply,
  moAdd,
  moSubstract,
  moReplace,
  moMax,
  moMin,
  moDifference,
  moExclusion
};
enum TdtpRotationType : int32_t { frRotate0, frRotate90, frRotate180, frRotate270, frRotateFree };
enum TdtpPolygonMaskStyle : int32_t { psUser, psGlyps, psStretchedGlyphs, psShape };
enum TdtpPolygonMaskShape : int32_t { msEllipse, msRoundRect, msStar };

// R takes A's size and, per value, a op b (0 to 255, integer, div truncating). EdtpError "Maps must
// be assigned" when a map is nil, "Maps must be equal size" when A and B differ in size. R may be A.
void CombineMaps(const TByteMap* A, const TByteMap* B, TByteMap* R, TdtpMaskOperation operation);

class TdtpMask;
class TdtpMaskEffect;

struct TdtpMaskClassInfo {
  const char* ClassName;
  const TdtpMaskClassInfo* Parent;
  std::unique_ptr<TdtpMask> (*Create)();
  bool InheritsFrom(const TdtpMaskClassInfo* other) const;
};
using TdtpMaskClass = const TdtpMaskClassInfo*;

struct TMaskClassHolder {
  TdtpMaskClass FClass;
  std::string FClassName;
  bool FIsPublished;
};

// A class already registered is ignored.
void RegisterMaskClass(TdtpMaskClass maskClass, bool published);
// The registered class of exactly that name; TdtpMask when none. Never nil.
TdtpMaskClass MaskClassByName(std::string_view name);
std::vector<TMaskClassHolder> MaskClassHolders();
// The kit start-up's registrations of this unit: the mask effect and the masks.
void RegisterMaskEffectsUnit();

#define VISTREL_MASK_CLASS()                     \
 public:                                         \
  static ::vistrel::TdtpMaskClass StaticClass(); \
  ::vistrel::TdtpMaskClass ClassType() const override

// ---------------------------------------------------------------------------------------------

class TdtpMask {
 public:
  TdtpMask();
  virtual ~TdtpMask();
  TdtpMask(const TdtpMask&) = delete;
  TdtpMask& operator=(const TdtpMask&) = delete;

  static TdtpMaskClass StaticClass();
  virtual TdtpMaskClass ClassType() const;
  std::string ClassName() const { return ClassType()->ClassName; }
  // The class name without "Tdtp".
  std::string MaskName() const;
  bool InheritsFrom(TdtpMaskClass maskClass) const { return ClassType()->InheritsFrom(maskClass); }

  // Paints map (cleared to 0 by the caller, the size of alphaMap) for the shape's view in map
  // pixels; alphaMap is the shape's alpha as combined so far. The base only flips the values.
  virtual void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view);
  virtual void Changed();
  // mm; the base adds nothing.
  virtual void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
    (void)left, (void)top, (void)right, (void)bottom;
  }
  virtual void AddArchiveResourceNames(std::vector<std::string>& names) { (void)names; }
  virtual void LoadFromXml(xml::TXmlNode* node);
  virtual void SaveToXml(xml::TXmlNode* node);
  virtual void SetParent(TdtpMaskEffect* value) { FParent = value; }

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool GetFlipAlphaChannel() const { return FFlipAlphaChannel; }
  void SetFlipAlphaChannel(bool value);
  TdtpMaskOperation GetOperation() const { return FOperation; }
  void SetOperation(TdtpMaskOperation value);
  TdtpMaskEffect* GetParent() const { return FParent; }

 protected:
  bool FEnabled = true;
  TdtpMaskEffect* FParent = nullptr;
  bool FFlipAlphaChannel = false;
  TdtpMaskOperation FOperation = moMultiply;
};

class TdtpFeatherMask : public TdtpMask {
  VISTREL_MASK_CLASS();

 public:
  TdtpFeatherMask();
  // A fraction of the view's longer side; values read from a file are held to 0 to 1.
  float GetFeather() const { return FFeather; }
  void SetFeather(float value);

  void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  float FFeather = 0.01f;
};

// Value v of the feather's blurred map becomes max(0, 2v - 255) through this table.
uint8_t FeatherSharpen(uint8_t v);

// A mask placed in a rectangle given as fractions of the view.
class TdtpPositionMask : public TdtpMask {
 public:
  float GetLeft() const { return FLeft; }
  void SetLeft(float value);
  float GetTop() const { return FTop; }
  void SetTop(float value);
  float GetWidth() const { return FWidth; }
  void SetWidth(float value);
  float GetHeight() const { return FHeight; }
  void SetHeight(float value);
  TdtpRotationType GetRotation() const { return FRotation; }
  void SetRotation(TdtpRotationType value);
  // One Changed for the four; nothing when all are as they are.
  void SetBounds(float ALeft, float ATop, float AWidth, float AHeight);

  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  float FHeight = 1;
  float FLeft = 0;
  float FTop = 0;
  float FWidth = 1;
  TdtpRotationType FRotation = frRotate0;
};

class TdtpBitmapMask : public TdtpPositionMask {
  VISTREL_MASK_CLASS();

 public:
  TdtpBitmapMask();
  ~TdtpBitmapMask() override;

  // Owned by the mask.
  TdtpBitmapResource& GetImage() { return *FImage; }
  bool GetOutsideIsTransparent() const { return FOutsideIsTransparent; }
  void SetOutsideIsTransparent(bool value);

  // The picture's grey (R + G + B) div 3 stretched into the rectangle whose left and top are Left
  // and Top, and whose right and bottom edges are Width and Height, all fractions of the view. A
  // rectangle with its right edge left of its left edge (or bottom above top) is empty.
  void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  void SetParent(TdtpMaskEffect* value) override;

 private:
  std::unique_ptr<TdtpBitmapResource> FImage;
  bool FOutsideIsTransparent = false;
};

class TdtpPolygonMask : public TdtpPositionMask {
  VISTREL_MASK_CLASS();

 public:
  TdtpPolygonMask();

  TdtpPolygonMaskStyle GetStyle() const { return FStyle; }
  void SetStyle(TdtpPolygonMaskStyle value);
  TdtpPolygonMaskShape GetShape() const { return FShape; }
  void SetShape(TdtpPolygonMaskShape value);
  const std::u16string& GetGlyphText() const { return FGlyphText; }
  void SetGlyphText(const std::u16string& value);
  const std::string& GetGlyphFontName() const { return FGlyphFontName; }
  void SetGlyphFontName(const std::string& value);
  // The font style bits of the kit (bold 1, italic 2, underline 4, strikeout 8).
  uint32_t GetGlyphFontStyles() const { return FGlyphFontStyles; }
  void SetGlyphFontStyles(uint32_t value);
  bool GetPolygonChanged() const { return FPolygonChanged; }

  // Lines in unit coordinates of the placement rectangle.
  const std::vector<std::vector<TFloatPoint>>& GetPts() const { return FPts; }
  virtual void ClearPolygon();
  virtual void NewLine();
  virtual void Add(float X, float Y);
  // Rebuilds the lines from the style (psUser keeps them). The glyph styles take the outlines of
  // GlyphText (its first 1000 characters) in GlyphFontName: psGlyps as they are, fitted into the
  // placement rectangle and centred; psStretchedGlyphs stretched to fill it. Without a font name
  // or a face, no lines.
  virtual void GeneratePolygon();

  // The lines placed at x' = view.Left + w (Left + Width x), y' = view.Top + h (Top + Height y) and
  // filled anti-aliased: the map is the fill's coverage.
  void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  std::vector<std::vector<TFloatPoint>> FPts;
  std::string FGlyphFontName;
  TdtpPolygonMaskShape FShape = msEllipse;
  TdtpPolygonMaskStyle FStyle = psShape;
  uint32_t FGlyphFontStyles = 0;
  std::u16string FGlyphText;
  bool FPolygonChanged = true;
  // Width / height of the glyph text's box for psGlyps, which keeps it; 0 otherwise.
  float FGlyphAspect = 0;
};

// ---------------------------------------------------------------------------------------------

class TdtpMaskEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpMaskEffect();
  ~TdtpMaskEffect() override;

  // Nil out of range.
  TdtpMask* GetMasks(int32_t index) const;
  int32_t GetMaskCount() const { return static_cast<int32_t>(FMasks.size()); }
  // Appends and takes the mask; -1 for nil.
  int32_t MaskAdd(std::unique_ptr<TdtpMask> mask);
  TdtpMask* MaskAddClass(TdtpMaskClass maskClass, bool enabled);
  void MaskDelete(int32_t index);
  void MaskExchange(int32_t index1, int32_t index2);

  // Each enabled mask paints a cleared work map, which is combined into map by its operation.
  virtual void PaintMasks(TByteMap& map, const TRect& view);
  virtual void FlattenMasks() {}

  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  void SetParent(TdtpEffectShape* value) override;

 private:
  void listChanged();

  std::vector<std::unique_ptr<TdtpMask>> FMasks;
};

}  // namespace vistrel
