/*
 * Reshapes a bitmap's alpha channel by running a list of masks over it. TdtpMaskEffect::Apply
 * copies the alpha into a byte map, PaintMasks lets each enabled mask draw into a cleared work
 * map, and CombineMaps folds that into the running result before it is written back. The effect
 * owns its masks, while each mask points back at the effect to report changes and to find the
 * shape and document. A registry of mask classes, filled by RegisterMaskEffectsUnit, lets the XML
 * loader create masks from their stored class names, so registration has to come before loading.
 */
#include "shapes/effects/dtpMaskEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpOrientation.h"
#include "platform/gr32/GR32Polygons.h"
#include "platform/rtl/VectorClones.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectValues.h"
#include "shapes/text/dtpFontManager.h"
#include "shapes/text/dtpFontRenderer.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "docengine/storage/dtpHeldValues.h"

namespace vistrel {

namespace {

// Placements beyond ten views either way show nothing of the picture or outline but would still
// make the stretch and the fill work on rectangles of that size.
constexpr float kPlacementLimit = 10;

// Holders is read and written only with Lock held, and keeps the order of registration.
struct TMaskRegistry {
  std::mutex Lock;
  std::vector<TMaskClassHolder> Holders;
};

// Created on first use, so it does not depend on the initialization order of other statics.
TMaskRegistry& maskRegistry() {
  static TMaskRegistry r;
  return r;
}

// NaN and infinities become 0 and larger values are clamped, since converting an out-of-range
// double to int32_t is undefined. In the default rounding mode halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int32_t roundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CombineMaps

namespace {

// a b div 255 for a b <= 255 x 255, in 16-bit lanes.
inline uint8_t div255(uint16_t p) { return uint8_t((p + 1 + (p >> 8)) >> 8); }

// One row of CombineMaps; r may be a. The operation is chosen once a row, each loop a plain one
// the compiler turns into vector code.
VISTREL_VECTOR_CLONES void combineRow(const uint8_t* a, const uint8_t* b, uint8_t* r, int32_t n,
                                      TdtpMaskOperation operation) {
  switch (operation) {
    case moMultiply:
      // The largest product, 255 x 255 = 65025, still fits 16 bits. A mask value of 255 keeps the
      // other operand: 255 x 128 = 32640 becomes (32640 + 1 + 127) >> 8 = 128.
      for (int32_t x = 0; x < n; ++x) r[x] = div255(uint16_t(a[x] * b[x]));
      return;
    case moAdd:
      for (int32_t x = 0; x < n; ++x) r[x] = uint8_t(std::min(255, a[x] + b[x]));
      return;
    case moSubstract:
      for (int32_t x = 0; x < n; ++x) r[x] = uint8_t(a[x] > b[x] ? a[x] - b[x] : 0);
      return;
    case moReplace:
      // memmove, unlike memcpy, also allows r and b to be the same row.
      std::memmove(r, b, size_t(n));
      return;
    case moMax:
      for (int32_t x = 0; x < n; ++x) r[x] = std::max(a[x], b[x]);
      return;
    case moMin:
      for (int32_t x = 0; x < n; ++x) r[x] = std::min(a[x], b[x]);
      return;
    case moDifference:
      for (int32_t x = 0; x < n; ++x) r[x] = uint8_t(a[x] > b[x] ? a[x] - b[x] : b[x] - a[x]);
      return;
    case moExclusion:  // the screen formula
      // For a = b = 128 the inverted product 127 x 127 = 16129 divides to 63, which gives 192.
      for (int32_t x = 0; x < n; ++x) r[x] = uint8_t(255 - div255(uint16_t((255 - a[x]) * (255 - b[x]))));
      return;
  }
  // Reached only by an operation value outside the eight, whose result is A unchanged.
  if (r != a) std::memmove(r, a, size_t(n));
}

}  // namespace

void CombineMaps(const TByteMap* A, const TByteMap* B, TByteMap* R, TdtpMaskOperation operation) {
  if (!A || !B || !R) throw EdtpError("Maps must be assigned");
  if (A->GetWidth() != B->GetWidth() || A->GetHeight() != B->GetHeight())
    throw EdtpError("Maps must be equal size");
  const int32_t w = A->GetWidth(), h = A->GetHeight();
  if (R != A) R->SetSize(w, h);
  // Has to come before the band size is worked out, which divides by the width.
  if (A->Empty()) return;
  // Bands of rows big enough to be worth a worker's wake-up.
  const int32_t rows = std::max(1, (1 << 16) / w);
  // Bands cover separate rows, so the workers need no lock. At 1000 x 200 pixels a band has 65536
  // / 1000 = 65 rows, which makes 4 bands, the last with 5 rows.
  RunRowWorkers(0, (h + rows - 1) / rows, [&](int32_t band) {
    for (int32_t y = band * rows, last = std::min(h, y + rows); y < last; ++y)
      combineRow(A->GetScanLine(y), B->GetScanLine(y), R->GetScanLine(y), w, operation);
  });
}

// ---------------------------------------------------------------------------------------------
// Registry

bool TdtpMaskClassInfo::InheritsFrom(const TdtpMaskClassInfo* other) const {
  // A class counts as inheriting from itself. Comparing addresses is enough because StaticClass
  // returns the one static info object of its class.
  for (const TdtpMaskClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// A nil class or one already held is ignored, so registering a unit twice adds nothing.
void RegisterMaskClass(TdtpMaskClass maskClass, bool published) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  if (!maskClass) return;
  TMaskRegistry& r = maskRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (const TMaskClassHolder& h : r.Holders)
    if (h.FClass == maskClass) return;
  r.Holders.push_back(TMaskClassHolder{maskClass, maskClass->ClassName, published});
}

// An unknown name gives the base TdtpMask rather than nil, so the XML loader can call Create on
// the result without a test. If two classes share a name, the one registered first is found.
TdtpMaskClass MaskClassByName(std::string_view name) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TMaskRegistry& r = maskRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (const TMaskClassHolder& h : r.Holders)
    if (h.FClassName == name) return h.FClass;
  return TdtpMask::StaticClass();
}

// Returns a copy made under the lock, which the caller can walk without holding it.
std::vector<TMaskClassHolder> MaskClassHolders() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TMaskRegistry& r = maskRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return r.Holders;
}

void RegisterMaskEffectsUnit() {
  RegisterKitEffectClass(TdtpMaskEffect::StaticClass());
  RegisterMaskClass(TdtpMask::StaticClass(), false);
  RegisterMaskClass(TdtpFeatherMask::StaticClass(), true);
  RegisterMaskClass(TdtpBitmapMask::StaticClass(), true);
  RegisterMaskClass(TdtpPolygonMask::StaticClass(), true);
}

// Defines the class info of a mask class: its name, parent and factory. ParentName is the parent
// for InheritsFrom and need not be the direct C++ base: TdtpBitmapMask and TdtpPolygonMask name
// TdtpMask here, although their code calls up to TdtpPositionMask.
#define VISTREL_MASK_CLASS_IMPL(Name, ParentName)                                          \
  ::vistrel::TdtpMaskClass Name::StaticClass() {                                           \
    static const ::vistrel::TdtpMaskClassInfo info{                                        \
        #Name, ParentName::StaticClass(),                                                  \
        []() -> std::unique_ptr<::vistrel::TdtpMask> { return std::make_unique<Name>(); }}; \
    return &info;                                                                          \
  }                                                                                        \
  ::vistrel::TdtpMaskClass Name::ClassType() const { return StaticClass(); }

// ---------------------------------------------------------------------------------------------
// TdtpMask

TdtpMaskClass TdtpMask::StaticClass() {
  // Written out by hand because the root has no parent; the nullptr ends the walk in InheritsFrom.
  static const TdtpMaskClassInfo info{
      "TdtpMask", nullptr, []() -> std::unique_ptr<TdtpMask> { return std::make_unique<TdtpMask>(); }};
  return &info;
}

TdtpMaskClass TdtpMask::ClassType() const { return StaticClass(); }

TdtpMask::TdtpMask() = default;
TdtpMask::~TdtpMask() = default;

// Drops the first four characters of the class name: "TdtpFeatherMask" gives "FeatherMask". A name
// of four characters or fewer gives an empty string.
std::string TdtpMask::MaskName() const {
  const std::string name = ClassName();
  return name.size() > 4 ? name.substr(4) : std::string();
}

// Paints nothing itself and only applies the flip, so derived masks call it after their own
// drawing. On the cleared map from PaintMasks a plain mask is 0 everywhere, or 255 everywhere when
// flipped; multiplied in, the first erases the shape and the second leaves it as it was.
void TdtpMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
  (void)alphaMap, (void)view;
  if (map.Empty() || !FFlipAlphaChannel) return;
  uint8_t* p = map.GetBits();
  for (int64_t i = 0, n = int64_t(map.GetWidth()) * map.GetHeight(); i < n; ++i) p[i] = uint8_t(255 - p[i]);
}

// A mask without an effect reports to nobody, so it can be set up freely before it is added.
void TdtpMask::Changed() {
  if (FParent) FParent->Changed();
}

void TdtpMask::SetEnabled(bool value) { StoreChanged(*this, FEnabled, value); }
void TdtpMask::SetFlipAlphaChannel(bool value) { StoreChanged(*this, FFlipAlphaChannel, value); }
void TdtpMask::SetOperation(TdtpMaskOperation value) { StoreChanged(*this, FOperation, value); }

// Writes the fields directly instead of through the setters, so loading sends no change notices
// from here.
void TdtpMask::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  FEnabled = node->ReadBool("Enabled", false);
  FFlipAlphaChannel = node->ReadBool("FlipAlphaChannel", false);
  // An operation without a name combines as the identity would; held to the eight there are.
  FOperation = static_cast<TdtpMaskOperation>(ReadHeldInteger(*node, "Operation", 0, moMultiply, moExclusion));
}

void TdtpMask::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  // TdtpMaskEffect::LoadFromXml reads this name first, to choose the class that then loads the
  // rest of the same node.
  node->WriteString("ClassName", ClassName());
  node->WriteBool("Enabled", FEnabled);
  node->WriteBool("FlipAlphaChannel", FFlipAlphaChannel);
  node->WriteInteger("Operation", FOperation);
}

// ---------------------------------------------------------------------------------------------
// TdtpFeatherMask

VISTREL_MASK_CLASS_IMPL(TdtpFeatherMask, TdtpMask)

TdtpFeatherMask::TdtpFeatherMask() { FOperation = moReplace; }

void TdtpFeatherMask::SetFeather(float value) {
  CheckHeldFloat(value, "heldMaskFeather", 0, 1);
  StoreChanged(*this, FFeather, value);
}

// Stretches the upper half of the range over the whole: the result is 2v - 255, held at 0 from
// below. So 127 gives 0, 128 gives 1, 200 gives 145 and 255 stays 255. Where a blur spreads an
// edge evenly to both sides, this removes the outer part and leaves the soft rim inside the
// silhouette.
uint8_t FeatherSharpen(uint8_t v) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int32_t i = 0; i < 256; ++i)
      t[size_t(i)] = uint8_t(std::max(0.0, std::nearbyint((i / 255.0 - 0.5) * 2 * 255)));
    return t;
  }();
  return table[v];
}

// Blurs the running alpha handed in as alphaMap, so the result already contains the shape; this is
// why the constructor sets the operation to moReplace instead of multiplying the alpha in a second
// time.
void TdtpFeatherMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
  // The sharpening and the flip ride on the blur's read-back.
  uint8_t lut[256];
  // Both per-pixel steps are folded into one table. The base PaintMask is not called afterwards,
  // as it would flip the map again.
  for (int32_t v = 0; v < 256; ++v) {
    const uint8_t sharp = FeatherSharpen(uint8_t(v));
    lut[v] = FFlipAlphaChannel ? uint8_t(255 - sharp) : sharp;
  }
  // Feather is a fraction of the longer side: 0.1 on a view of 400 x 200 pixels passes 40 to the
  // blur.
  const int32_t side = std::max(view.Right - view.Left, view.Bottom - view.Top);
  BoxBlurByteMap(alphaMap, map, static_cast<double>(FFeather) * side, lut);
}

// Widens all four margins by one and a half times the feather width, in document units: a shape of
// 100 x 50 with Feather 0.1 gets 15 more on each side. The amounts are added, so several feather
// masks pile up. Without an effect or a shape the margins stay as they are.
void TdtpFeatherMask::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  if (!FParent || !FParent->GetParent()) return;
  const TdtpEffectShape* shape = FParent->GetParent();
  const float e = std::max(shape->GetDocWidth(), shape->GetDocHeight()) * FFeather * 1.5f;
  left += e;
  top += e;
  right += e;
  bottom += e;
}

void TdtpFeatherMask::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpMask::LoadFromXml(node);
  // A fraction above 1 would blur wider than the shape and grow its curbs with it.
  FFeather = ReadHeldFloat(*node, "Feather", 0, 0, 1);
}

void TdtpFeatherMask::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpMask::SaveToXml(node);
  node->WriteFloat("Feather", FFeather);
}

// ---------------------------------------------------------------------------------------------
// TdtpPositionMask

namespace {
void checkPlacement(float value) { CheckHeldFloat(value, "heldMaskPlacement", -kPlacementLimit, kPlacementLimit); }
}  // namespace

void TdtpPositionMask::SetLeft(float value) {
  checkPlacement(value);
  StoreChanged(*this, FLeft, value);
}
void TdtpPositionMask::SetTop(float value) {
  checkPlacement(value);
  StoreChanged(*this, FTop, value);
}
void TdtpPositionMask::SetWidth(float value) {
  checkPlacement(value);
  StoreChanged(*this, FWidth, value);
}
void TdtpPositionMask::SetHeight(float value) {
  checkPlacement(value);
  StoreChanged(*this, FHeight, value);
}
void TdtpPositionMask::SetRotation(TdtpRotationType value) { StoreChanged(*this, FRotation, value); }

// Checks all four values before storing the first, and sends one change notice for the whole
// placement where the single setters would handle each value by itself.
void TdtpPositionMask::SetBounds(float ALeft, float ATop, float AWidth, float AHeight) {
  for (float v : {ALeft, ATop, AWidth, AHeight}) checkPlacement(v);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Changed();
}

void TdtpPositionMask::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpMask::LoadFromXml(node);
  // The fallbacks 0, 0 for Left and Top and 1, 1 for Width and Height place the mask over the
  // whole view.
  FHeight = ReadHeldFloat(*node, "Height", 1, -kPlacementLimit, kPlacementLimit);
  FLeft = ReadHeldFloat(*node, "Left", 0, -kPlacementLimit, kPlacementLimit);
  FTop = ReadHeldFloat(*node, "Top", 0, -kPlacementLimit, kPlacementLimit);
  FWidth = ReadHeldFloat(*node, "Width", 1, -kPlacementLimit, kPlacementLimit);
  FRotation = static_cast<TdtpRotationType>(ReadHeldInteger(*node, "Rotation", 0, frRotate0, frRotateFree));
}

void TdtpPositionMask::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpMask::SaveToXml(node);
  node->WriteFloat("Height", FHeight);
  node->WriteFloat("Left", FLeft);
  node->WriteFloat("Top", FTop);
  node->WriteFloat("Width", FWidth);
  node->WriteInteger("Rotation", FRotation);
}

// ---------------------------------------------------------------------------------------------
// TdtpBitmapMask

VISTREL_MASK_CLASS_IMPL(TdtpBitmapMask, TdtpMask)

TdtpBitmapMask::TdtpBitmapMask() : FImage(std::make_unique<TdtpBitmapResource>()) {
  // The handler captures this, so the image must not call it once the mask is going away; the
  // destructor clears it for that reason.
  FImage->OnObjectChanged = [this](TdtpResource&) { Changed(); };
}

TdtpBitmapMask::~TdtpBitmapMask() { FImage->OnObjectChanged = nullptr; }

void TdtpBitmapMask::SetOutsideIsTransparent(bool value) { StoreChanged(*this, FOutsideIsTransparent, value); }

// Hands the shape's document on to the picture, or nil when there is no effect or the effect has
// no shape yet. TdtpMaskEffect::SetParent calls this again when the shape changes, which brings
// the document up to date.
void TdtpBitmapMask::SetParent(TdtpMaskEffect* value) {
  TdtpMask::SetParent(value);
  TdtpEffectShape* shape = value ? value->GetParent() : nullptr;
  FImage->SetDocument(shape ? shape->GetDocument() : nullptr);
}

void TdtpBitmapMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
  gr32::TBitmap32 picture;
  {
    // The resource is accessed only while its bitmap is copied. The rotation below works in place,
    // so it has to act on the copy and not on the picture the resource holds.
    TdtpResourceAccess access(*FImage);
    if (const gr32::TBitmap32* image = FImage->GetBitmap()) picture.Assign(*image);
  }
  // Without a picture the map stays cleared and only the flip in the base call has an effect.
  if (!picture.Empty() && !map.Empty()) {
    switch (FRotation) {
      case frRotate90: RotateBitmapLeft(picture); break;
      case frRotate180: RotateBitmap180(picture); break;
      case frRotate270: RotateBitmapRight(picture); break;
      default: break;
    }
    gr32::TBitmap32 placed(map.GetWidth(), map.GetHeight());
    // Sets the value of the area the picture does not cover: white reads back as 255 and black as
    // 0.
    placed.Clear(FOutsideIsTransparent ? gr32::clWhite32 : gr32::clBlack32);
    const double w = view.Right - view.Left, h = view.Bottom - view.Top;
    // In a view from 0 to 200, Left 0.25 and Width 0.75 place the picture from 50 to 150.
    // TdtpPolygonMask::PaintMask reads Width as an extent instead, so the same numbers cover
    // another area there.
    const TRect r{roundToInt(view.Left + w * FLeft), roundToInt(view.Top + h * FTop),
                  roundToInt(view.Left + w * FWidth), roundToInt(view.Top + h * FHeight)};
    // Width and Height are the right and bottom edges: an edge before its opposite one leaves no
    // room for the picture (the stretch would otherwise turn it inside out).
    if (r.Right > r.Left && r.Bottom > r.Top)
      StretchBitmap32(placed, r, placed.GetBoundsRect(), picture, picture.GetBoundsRect(), placed.GetResampler(),
                      gr32::dmOpaque, {});
    map.ReadFrom(placed, gr32::ctUniformRGB);
  }
  TdtpMask::PaintMask(map, alphaMap, view);
}

void TdtpBitmapMask::AddArchiveResourceNames(std::vector<std::string>& names) {
  FImage->AddArchiveResourceNames(names);
}

void TdtpBitmapMask::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPositionMask::LoadFromXml(node);
  FOutsideIsTransparent = node->ReadBool("OutsideIsTransparent", false);
  if (xml::TXmlNode* image = node->NodeByName("Image")) {
    // The handler is taken off while the image loads, so that loading is not reported as an edit,
    // and is put back on both the normal and the failing path. It is set to nullptr explicitly
    // because a moved-from std::function may still hold something.
    auto handler = std::move(FImage->OnObjectChanged);
    FImage->OnObjectChanged = nullptr;
    try {
      FImage->LoadFromXML(*image);
    } catch (...) {
      FImage->OnObjectChanged = std::move(handler);
      throw;
    }
    FImage->OnObjectChanged = std::move(handler);
  }
}

void TdtpBitmapMask::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPositionMask::SaveToXml(node);
  node->WriteBool("OutsideIsTransparent", FOutsideIsTransparent);
  FImage->SaveToXml(*node->NodeNew("Image"));
}

// ---------------------------------------------------------------------------------------------
// TdtpPolygonMask

VISTREL_MASK_CLASS_IMPL(TdtpPolygonMask, TdtpMask)

TdtpPolygonMask::TdtpPolygonMask() = default;

namespace {
// Longer glyph texts are cut here: their outlines would leave the fixed-point range, and no mask
// shows that many letters.
constexpr size_t kMaxGlyphText = 1000;
// Output units per mm of the 1 mm high outlines (16.16 fixed point).
constexpr double kGlyphScale = 16;

// The outlines of text in the font, mm of a font 1 mm high with the baseline at its ascent; the
// advance width and line height give the text's box. False when there is nothing to draw.
bool glyphOutlines(const std::u16string& text, const std::string& fontName, uint32_t styles,
                   std::vector<std::vector<TFloatPoint>>& lines, double& width, double& height) {
  if (text.empty() || fontName.empty()) return false;
  const std::u16string shown = text.substr(0, kMaxGlyphText);
  // A manager of its own: the outlines are made only when text, font or style change, and the
  // mask holds no reference into a document's font cache that could outlive it.
  TdtpFontManager manager;
  TPolygon32Ex polygon;
  try {
    // Only the four lowest style bits are passed on.
    TdtpFont* font = manager.FontByNameAndStyle(fontName, static_cast<fonts::TFontStyles>(styles & 15), nullptr);
    if (!font) return false;
    TdtpFontRenderer renderer(font);
    renderer.SetFontHeight(1);
    renderer.TextExtent(shown, width, height);
    // The pen is given in output units.
    renderer.TextToPolygon(shown, polygon, 0, renderer.GetAscent() * kGlyphScale, kGlyphScale);
  } catch (const EVistrelError&) {
    // No face to be had: the mask paints nothing.
    return false;
  }
  for (const auto& contour : polygon.GetPoints()) {
    // Fewer than three points enclose no area.
    if (contour.size() < 3) continue;
    std::vector<TFloatPoint>& line = lines.emplace_back();
    // 65536 turns 16.16 fixed point into units and kGlyphScale turns units into mm: a raw value of
    // 1048576 is 16 units, or 1 mm.
    for (const TFixedPoint& q : contour)
      line.push_back({static_cast<float>(q.X / 65536.0 / kGlyphScale), static_cast<float>(q.Y / 65536.0 / kGlyphScale)});
  }
  return !lines.empty();
}

// Per axis: the minimum subtracted and the extent divided by (an extent of 0 counting as 1), so the
// lines fill the unit square.
void normalizeLines(std::vector<std::vector<TFloatPoint>>& lines) {
  // The bounds start inside out, so the first point sets both ends. With x running from 2 to 6, a
  // point at 3 ends up at 0.25.
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  for (const auto& line : lines)
    for (const TFloatPoint& q : line) {
      minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
      minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
    }
  const float ex = maxX - minX > 0 ? maxX - minX : 1, ey = maxY - minY > 0 ? maxY - minY : 1;
  for (auto& line : lines)
    for (TFloatPoint& q : line) q = {(q.X - minX) / ex, (q.Y - minY) / ey};
}

// Stores a field the outline depends on. The flag is raised before the notice goes out, so a
// repaint set off by Changed already rebuilds the outline.
template <class T>
void setPolygonField(TdtpMask& mask, bool& changedFlag, T& field, T value) {
  if (field == value) return;
  field = value;
  changedFlag = true;
  mask.Changed();
}
}  // namespace

void TdtpPolygonMask::SetStyle(TdtpPolygonMaskStyle value) { setPolygonField(*this, FPolygonChanged, FStyle, value); }
void TdtpPolygonMask::SetShape(TdtpPolygonMaskShape value) { setPolygonField(*this, FPolygonChanged, FShape, value); }
void TdtpPolygonMask::SetGlyphText(const std::u16string& value) {
  setPolygonField(*this, FPolygonChanged, FGlyphText, value);
}
void TdtpPolygonMask::SetGlyphFontName(const std::string& value) {
  setPolygonField(*this, FPolygonChanged, FGlyphFontName, value);
}
void TdtpPolygonMask::SetGlyphFontStyles(uint32_t value) {
  setPolygonField(*this, FPolygonChanged, FGlyphFontStyles, value);
}

// ClearPolygon, NewLine and Add edit the points directly and send no change notice. The points
// last only under psUser, since GeneratePolygon replaces them for the other styles.
void TdtpPolygonMask::ClearPolygon() { FPts.clear(); }
void TdtpPolygonMask::NewLine() { FPts.emplace_back(); }

void TdtpPolygonMask::Add(float X, float Y) {
  if (FPts.empty()) FPts.emplace_back();
  FPts.back().push_back(TFloatPoint{X, Y});
}

// Rebuilds the outline in unit coordinates, 0 to 1 across the placement rectangle, from the style
// and the fields that go with it. Points given by the user are left alone.
void TdtpPolygonMask::GeneratePolygon() {
  if (FStyle == psUser) return;
  ClearPolygon();
  // 0 tells PaintMask to stretch the outline over the rectangle; only psGlyps sets a ratio further
  // down.
  FGlyphAspect = 0;
  if (FStyle == psGlyps || FStyle == psStretchedGlyphs) {
    double width = 0, height = 0;
    if (!glyphOutlines(FGlyphText, FGlyphFontName, FGlyphFontStyles, FPts, width, height)) {
      ClearPolygon();
      return;
    }
    // Unit coordinates: of the text's own box for psGlyps (its aspect ratio kept when painting),
    // of the outlines' bounds for psStretchedGlyphs.
    if (FStyle == psStretchedGlyphs) {
      normalizeLines(FPts);
      return;
    }
    // A text box of 3 x 1.2 mm gives an aspect of 2.5. The points are then divided by the box size
    // with no minimum subtracted, so the space around the letters inside the box is kept.
    FGlyphAspect = height > 0 ? static_cast<float>(width / height) : 0;
    const float ex = width > 0 ? static_cast<float>(width) : 1, ey = height > 0 ? static_cast<float>(height) : 1;
    for (auto& line : FPts)
      for (TFloatPoint& q : line) q = {q.X / ex, q.Y / ey};
    return;
  }
  if (FStyle != psShape) return;
  ArrayOfFPoint q;
  int32_t n = 0;
  // The loops below read q[0] up to and including q[n], so n is the last index used and not the
  // number of points.
  QuarterCirclePoints(q, n, 100);
  NewLine();
  switch (FShape) {
    case msEllipse: {
      for (TFloatPoint& p : q) p = {p.X * 0.5f, p.Y * 0.5f};
      // Four mirrored quarters around the centre (0.5, 0.5), every second one walked backwards so
      // that the outline runs on without a jump. Each leaves out one end point, which the
      // neighbouring quarter supplies.
      for (int32_t i = 0; i < n; ++i) Add(0.5f + q[i].X, 0.5f + q[i].Y);
      for (int32_t i = n; i >= 1; --i) Add(0.5f - q[i].X, 0.5f + q[i].Y);
      for (int32_t i = 0; i < n; ++i) Add(0.5f - q[i].X, 0.5f - q[i].Y);
      for (int32_t i = n; i >= 1; --i) Add(0.5f + q[i].X, 0.5f - q[i].Y);
      break;
    }
    case msRoundRect: {
      // Turns the quarter circle into a corner of radius 0.2 that touches both edges. The four
      // corners below are written in full, and the straight sides appear where the end of one
      // meets the start of the next. On an oblong rectangle the corners are stretched with it.
      for (TFloatPoint& p : q) p = {(1 - p.X) * 0.2f, (1 - p.Y) * 0.2f};
      for (int32_t i = 0; i <= n; ++i) Add(q[i].X, q[i].Y);
      for (int32_t i = n; i >= 0; --i) Add(1 - q[i].X, q[i].Y);
      for (int32_t i = 0; i <= n; ++i) Add(1 - q[i].X, 1 - q[i].Y);
      for (int32_t i = n; i >= 0; --i) Add(q[i].X, 1 - q[i].Y);
      break;
    }
    case msStar: {
      constexpr double pi = 3.14159265358979323846;
      std::vector<TFloatPoint> star;
      // Five tips at radius 1, the first at angle -90 degrees, which is the top with y pointing
      // down, alternate with five inner corners at radius 0.39, each 36 degrees after its tip.
      for (int32_t i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i * 2 * pi / 5 - pi / 2);
        const float b = static_cast<float>(a + pi / 5);
        star.push_back({std::cos(a), std::sin(a)});
        star.push_back({0.39f * std::cos(b), 0.39f * std::sin(b)});
      }
      // The tips of a five-pointed star span about 1.90 by 1.81, not a square, so the points are
      // normalized to touch all four sides of the unit square.
      std::vector<std::vector<TFloatPoint>> lines{star};
      normalizeLines(lines);
      for (const TFloatPoint& p : lines[0]) Add(p.X, p.Y);
      break;
    }
  }
}

void TdtpPolygonMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
  // The outline is rebuilt at the first paint after a change rather than in each setter. The flag
  // is cleared last, so if building raises an error the next paint tries again.
  if (FPolygonChanged) {
    GeneratePolygon();
    FPolygonChanged = false;
  }
  bool any = false;
  for (const auto& line : FPts) any = any || !line.empty();
  if (any && !map.Empty()) {
    // Width and Height are extents here: in a view from 0 to 200, Left 0.25 and Width 0.5 cover 50
    // to 150.
    const double w = view.Right - view.Left, h = view.Bottom - view.Top;
    // x' = view.Left + w (Left + Width x): the unit square onto the placement rectangle.
    TdtpMatrix placement{w * FWidth, 0, 0, h * FHeight, view.Left + w * FLeft, view.Top + h * FTop};
    // A mirrored rectangle, with a negative extent, skips the fitting and stretches the text box
    // over itself.
    if (FGlyphAspect > 0 && placement.A > 0 && placement.D > 0) {
      // Glyphs as they are: the text's box fitted into the rectangle and centred in it.
      if (placement.A / placement.D > FGlyphAspect) {
        // The rectangle is too wide for the text: at 300 x 100 with aspect 2 the text becomes 200
        // wide and moves right by 50.
        const double fitted = placement.D * FGlyphAspect;
        placement.E += (placement.A - fitted) / 2;
        placement.A = fitted;
      } else {
        // The rectangle is too tall for the text: at 100 x 100 with aspect 2 the text becomes 50
        // high and moves down by 50 / 2 = 25.
        const double fitted = placement.A / FGlyphAspect;
        placement.F += (placement.D - fitted) / 2;
        placement.D = fitted;
      }
    }
    TPolygon32Ex polygon;
    PointsToPolygon32(FPts, placement, polygon, true);
    // Glyph contours (and their underline bars) are meant to be filled by winding.
    if (FStyle == psGlyps || FStyle == psStretchedGlyphs) polygon.SetFillMode(gr32::pfWinding);
    // The fill's coverage straight into the cleared map, as a white fill merged onto a transparent
    // canvas would leave its alpha.
    gr32::PolyPolygonMergedCoverageXS(map, polygon.GetPoints(), polygon.GetFillMode());
  }
  TdtpMask::PaintMask(map, alphaMap, view);
}

void TdtpPolygonMask::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPositionMask::LoadFromXml(node);
  FGlyphFontName = node->ReadString("GlyphFontName");
  FShape = static_cast<TdtpPolygonMaskShape>(ReadHeldInteger(*node, "Shape", 0, msEllipse, msStar));
  FStyle = static_cast<TdtpPolygonMaskStyle>(ReadHeldInteger(*node, "Style", 0, psUser, psShape));
  FGlyphFontStyles = ReadFontStyles(node->NodeByName("GlyphFontStyle"));
  FGlyphText = node->ReadUnicodeString("GlyphText");
  // The fields above were set without setPolygonField, so the flag has to be raised by hand or the
  // next paint would use the old outline.
  FPolygonChanged = true;
}

void TdtpPolygonMask::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPositionMask::SaveToXml(node);
  node->WriteString("GlyphFontName", FGlyphFontName);
  node->WriteInteger("Shape", FShape);
  node->WriteInteger("Style", FStyle);
  if (FGlyphFontStyles) WriteFontStyles(*node->NodeNew("GlyphFontStyle"), FGlyphFontStyles);
  node->WriteUnicodeString("GlyphText", FGlyphText);
}

// ---------------------------------------------------------------------------------------------
// TdtpMaskEffect

VISTREL_EFFECT_CLASS_IMPL(TdtpMaskEffect, TdtpEffect)

TdtpMaskEffect::TdtpMaskEffect() {
  FEffektTyp = "Dekor";
  FKolejny = 3;
}

TdtpMaskEffect::~TdtpMaskEffect() {
  // Runs before the members are destroyed, so no mask still points at this effect while the list
  // is torn down.
  for (auto& m : FMasks) m->SetParent(nullptr);
}

// Gives nil for an index out of range, which MaskExchange uses as its range check.
TdtpMask* TdtpMaskEffect::GetMasks(int32_t index) const {
  return index >= 0 && index < GetMaskCount() ? FMasks[size_t(index)].get() : nullptr;
}

// Second half of a list edit: MaskAdd, MaskDelete and MaskExchange call Invalidate while the old
// masks are still in place, since masks can widen the shape's margins, then alter the list and
// call this.
void TdtpMaskEffect::listChanged() {
  Refresh();
  Changed();
}

// Takes ownership and returns the new mask's index, or -1 for nil. The raw pointer m stays good
// after the move because the list holds pointers and the mask itself does not move.
int32_t TdtpMaskEffect::MaskAdd(std::unique_ptr<TdtpMask> mask) {
  if (!mask) return -1;
  Invalidate();
  TdtpMask* m = mask.get();
  FMasks.push_back(std::move(mask));
  m->SetParent(this);
  listChanged();
  return GetMaskCount() - 1;
}

TdtpMask* TdtpMaskEffect::MaskAddClass(TdtpMaskClass maskClass, bool enabled) {
  if (!maskClass) return nullptr;
  std::unique_ptr<TdtpMask> mask = maskClass->Create();
  // Set before the mask has a parent, so the effect hears of the addition once, from MaskAdd. The
  // returned pointer remains owned by the effect.
  mask->SetEnabled(enabled);
  TdtpMask* m = mask.get();
  MaskAdd(std::move(mask));
  return m;
}

void TdtpMaskEffect::MaskDelete(int32_t index) {
  if (index < 0 || index >= GetMaskCount()) return;
  Invalidate();
  // Destroys the mask, so pointers to it from GetMasks or MaskAddClass end here, and the masks
  // behind it move down by one index.
  FMasks.erase(FMasks.begin() + index);
  listChanged();
}

// The masks work one on the result of another, so changing their order can change the picture.
void TdtpMaskEffect::MaskExchange(int32_t index1, int32_t index2) {
  if (index1 == index2 || !GetMasks(index1) || !GetMasks(index2)) return;
  Invalidate();
  std::swap(FMasks[size_t(index1)], FMasks[size_t(index2)]);
  listChanged();
}

void TdtpMaskEffect::SetParent(TdtpEffectShape* value) {
  TdtpEffect::SetParent(value);
  // The bitmap masks find their pictures' document through the effect.
  for (auto& m : FMasks) m->SetParent(this);
}

// Folds the enabled masks into map in list order. Each receives the map as the earlier ones left
// it: an alpha of 200 multiplied by a mask value of 128 becomes 100, and a following moAdd mask of
// 50 makes it 150.
void TdtpMaskEffect::PaintMasks(TByteMap& map, const TRect& view) {
  TByteMap work(map.GetWidth(), map.GetHeight());
  for (const auto& mask : FMasks) {
    if (!mask->GetEnabled()) continue;
    // Needed for each mask, because a mask may leave pixels unpainted and would otherwise show
    // what the previous one drew there.
    work.Clear(0);
    mask->PaintMask(work, map, view);
    CombineMaps(&map, &work, &map, mask->GetOperation());
  }
}

void TdtpMaskEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (!FParent || bitmap.Empty()) return;
  // The two corners give the shape's own box in the bitmap's pixels. Masks place themselves by
  // this box and not by the bitmap's bounds, which can be larger when there are curbs around the
  // shape.
  const TFloatPoint a = FParent->ShapeToFloat({0, 0});
  const TFloatPoint b = FParent->ShapeToFloat({FParent->GetDocWidth(), FParent->GetDocHeight()});
  const TRect view{roundToInt(a.X), roundToInt(a.Y), roundToInt(b.X), roundToInt(b.Y)};
  TByteMap alpha;
  // Only the alpha channel is taken out and put back; the colours stay as they are.
  ByteMapFromBitmap(alpha, bitmap, gr32::ctAlpha);
  PaintMasks(alpha, view);
  ByteMapToBitmap(alpha, bitmap, gr32::ctAlpha);
}

void TdtpMaskEffect::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  // Disabled masks are asked as well, so switching a mask on or off does not alter the margins.
  for (const auto& m : FMasks) m->ValidateCurbSizes(left, top, right, bottom);
}

void TdtpMaskEffect::AddArchiveResourceNames(std::vector<std::string>& names) {
  TdtpEffect::AddArchiveResourceNames(names);
  for (const auto& m : FMasks) m->AddArchiveResourceNames(names);
}

void TdtpMaskEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // Cuts the old masks loose before they are destroyed, as the destructor does.
  for (auto& m : FMasks) m->SetParent(nullptr);
  FMasks.clear();
  for (xml::TXmlNode* child : node->NodesByName("Mask")) {
    std::unique_ptr<TdtpMask> mask = MaskClassByName(child->ReadString("ClassName"))->Create();
    TdtpMask* m = mask.get();
    FMasks.push_back(std::move(mask));
    // The parent comes before the mask's own loading, so that a bitmap mask already knows the
    // document when its picture is read.
    m->SetParent(this);
    m->LoadFromXml(child);
  }
}

void TdtpMaskEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  int32_t index = 1;
  for (const auto& m : FMasks) {
    xml::TXmlNode* child = node->NodeNew("Mask");
    // Numbered from 1. The loader does not read this number; the order of the "Mask" nodes decides
    // the order of the masks.
    child->WriteAttributeInteger("Index", index++);
    m->SaveToXml(child);
  }
}

}  // namespace vistrel
