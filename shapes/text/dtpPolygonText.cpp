/*
 * Turns text into filled glyph outlines, straight or bent, and keeps the layout box and caret
 * positions in step with them. Plain polygon text rebuilds its outline line by line while
 * painting. The bent kinds build one outline in mm ahead of layout: BuildTextPolygon renders the
 * straight text into FPoly, lets the virtual TransformPolygon bend it, then settles the box size.
 * Measuring, caret placement and painting afterwards just read FPoly, FGlyphs and the stored size,
 * so the build must come first. Property setters check the range, record the old value for undo,
 * store the new one and call UpdateText.
 */
#include "shapes/text/dtpPolygonText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

constexpr double cPi = std::numbers::pi;

// Rounds to the nearest integer and saturates at the 32-bit limits, so 1e12 becomes 2147483647.
// Infinities and NaN give 0: clamp would let a NaN through, and converting one to an integer is
// undefined.
TFixed toFixed(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<TFixed>(std::clamp(std::nearbyint(v), lo, hi));
}

// 1.5 mm becomes 98304. The range ends just below 32768 mm, and longer lengths stick at the limit.
TFixed mmToFixed(double mm) { return toFixed(mm * 65536.0); }

gr32::TColor32 opaque(TColor color) { return gr32::SetAlpha(gr32::Color32(vcl::ColorToRGB(color)), 255); }

}  // namespace

VISTREL_SHAPE_CLASS_IMPL(TdtpPolygonText, TdtpTextBaseShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpTransFormText, TdtpPolygonText)
VISTREL_SHAPE_CLASS_IMPL(TdtpCurvedText, TdtpTransFormText)
VISTREL_SHAPE_CLASS_IMPL(TdtpWavyText, TdtpTransFormText)

void RegisterPolygonTextUnit() {
  // TdtpTransFormText is not registered here; it is the common base of the bent texts, and its own
  // TransformPolygon leaves the outline straight.
  RegisterShapeClass(TdtpPolygonText::StaticClass());
  RegisterShapeClass(TdtpCurvedText::StaticClass());
  RegisterShapeClass(TdtpWavyText::StaticClass());
}

// Goes through unsigned types, where dropping the high bits is well defined: 2147483648 comes back
// as -2147483648.
TFixed WrapFixed(int64_t value) { return static_cast<TFixed>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// ---------------------------------------------------------------------------------------------
// TdtpPolygonText

TdtpPolygonText::TdtpPolygonText() = default;
// FFont is a plain pointer and is not counted down here; Deleting gives the reference back.
TdtpPolygonText::~TdtpPolygonText() = default;

// Shared by measuring, caret placement and painting. A setting applied in just one of them would
// make carets and boxes drift away from the drawn glyphs.
void TdtpPolygonText::SetupRenderer(TdtpFontRenderer& renderer) {
  renderer.SetFontHeight(GetFontHeight());
  renderer.SetCorrectBlackBox(true);
  renderer.SetCharacterSpacing(GetCharacterSpacing());
  renderer.SetWordSpacing(GetWordSpacing());
  renderer.SetUseKerning(GetUseKerning());
}

// Fetches the font for the current name and style, passing the font held so far along with the
// request. Without a document manager FFont stays as it was.
void TdtpPolygonText::AcquireFont() {
  TdtpFontManager* manager = FontManagerOf(GetDocument());
  if (!manager) return;
  // A font of another document's manager is not ours to count down.
  if (FFont && FFont->GetParent() != manager) FFont = nullptr;
  try {
    FFont = manager->FontByNameAndStyle(GetFontName(), static_cast<TFontStyles>(GetFontStyle()), FFont);
  } catch (const EVistrelError&) {
    // No face at all could be opened: the text stays, undrawn, and keeps its stored name.
    FFont = nullptr;
  }
}

// A failed attempt leaves FFont null, so the next call tries again.
bool TdtpPolygonText::AssureFont() {
  if (!FFont) AcquireFont();
  return FFont != nullptr;
}

void TdtpPolygonText::Loaded() {
  TdtpTextBaseShape::Loaded();
  AcquireFont();
}

// The reference is given back by name and style, not by pointer. FFont is cleared with it, so that
// a later AssureFont acquires the font anew instead of using one this shape no longer counts.
void TdtpPolygonText::Deleting() {
  TdtpTextBaseShape::Deleting();
  if (TdtpFontManager* manager = FontManagerOf(GetDocument())) {
    manager->RemoveFontReference(GetFontName(), static_cast<TFontStyles>(GetFontStyle()));
    FFont = nullptr;
  }
}

// Fonts come from the document's manager, so a new document means a new font and fresh
// measurements. Detaching with null updates nothing.
void TdtpPolygonText::SetDocument(IdtpShapeDocument* value) {
  TdtpTextBaseShape::SetDocument(value);
  if (value) UpdateText();
}

// The font comes first because name or style may have changed and the base class measures with
// whatever FFont holds.
void TdtpPolygonText::UpdateText() {
  AcquireFont();
  TdtpTextBaseShape::UpdateText();
}

// The font's line height times the line height factor: 5 mm with a factor of 1.2 gives 6 mm.
// Without a font it is 0.
float TdtpPolygonText::GetLineSpacing() {
  if (!AssureFont()) return 0;
  return static_cast<float>(FFont->GetLineHeight(GetFontHeight()) * GetLineHeight());
}

void TdtpPolygonText::MeasureText(int32_t pos, int32_t count, double& width, double& height) {
  width = height = 0;
  if (!AssureFont()) return;
  TdtpFontRenderer renderer(FFont);
  SetupRenderer(renderer);
  renderer.TextExtent(TextPiece(pos, count), width, height);
  // An empty piece still needs a width, so it gets that of a W. Written as a negation, the test
  // catches NaN too.
  if (!(width > 0)) {
    double h = 0;
    renderer.TextExtent(u"W", width, h);
  }
  // The measured height is replaced by the font's line height, which makes lines equally high
  // whatever characters they hold.
  height = FFont->GetLineHeight(GetFontHeight());
}

void TdtpPolygonText::CalcSpanCaretPositions(TdtpTextSpan& span, float) {
  if (!AssureFont()) return;
  const std::u16string text = span.GetText();
  // Character positions count from 1, array indexes from 0. A span needs one entry per character
  // and one for the caret after the last: 4 characters at position 6 use indexes 5 to 9, so the
  // array must hold at least 10. The sums are in 64 bits so that a large position cannot overflow.
  const int64_t first = int64_t(span.GetCharPos()) - 1;
  if (first < 0 || first + int64_t(text.size()) + 1 > int64_t(FCaretPositions.size())) return;
  TdtpFontRenderer renderer(FFont);
  SetupRenderer(renderer);
  renderer.GetCharacterPositions(text, &FCaretPositions[static_cast<size_t>(first)]);
}

// The outline width is scaled like the glyphs, so 0.5 mm at a scale of 4 is drawn 2 units wide and
// keeps its proportion when zooming.
void TdtpPolygonText::drawOutline(gr32::TBitmap32& bitmap, TPolygon32Ex& polygon, double scale) const {
  polygon.SetFillMode(gr32::pfWinding);
  polygon.DrawFillandOutline(bitmap, opaque(FFontOutlineColor), opaque(FFontColor),
                             static_cast<float>(scale * FFontOutlineWidth), FFontUseOutline, true, true);
}

void TdtpPolygonText::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  if (!AssureFont()) return;
  TdtpFontRenderer renderer(FFont);
  SetupRenderer(renderer);
  // The matrix entry A serves as the scale for both glyph size and outline width.
  const double scale = GetTransform().GetMatrix().A;
  const double ascent = renderer.GetAscent();
  for (const auto& span : FSpans) {
    const std::u16string text = span->GetText();
    if (text.empty()) continue;
    // A span's top is the top of its line, while glyphs stand on the baseline, so the ascent is
    // added: top 10 and ascent 4 put the baseline at 14.
    const TFloatPoint at = ShapeToFloat(TFloatPoint{span->GetLeft(), static_cast<float>(span->GetTop() + ascent)});
    // FPoly is reused for each line; without clearing it, earlier lines would be painted again
    // with the later ones.
    FPoly.Clear();
    renderer.TextToPolygon(text, FPoly, at.X, at.Y, scale);
    drawOutline(bitmap, FPoly, scale);
  }
}

// ---------------------------------------------------------------------------------------------
// TdtpTransFormText

TdtpTransFormText::TdtpTransFormText() = default;
TdtpTransFormText::~TdtpTransFormText() = default;

void TdtpTransFormText::SetTransformMethod(TTransformMethod value) {
  if (value == FTransformMethod) return;
  AddUndoInteger(cmdSetProp, "TransformMethod", FTransformMethod);
  FTransformMethod = value;
  // Moving single points bends a long straight edge only if there are points along it, so tmPoints
  // asks for broken-up outlines. Turning whole glyphs does not need them.
  FBreakupPolygon = value == tmPoints;
  UpdateText();
}

// Rebuilds FPoly, FGlyphs and the box size from the text. Without a font it returns before
// touching them, so the previous results stay.
void TdtpTransFormText::BuildTextPolygon() {
  if (!AssureFont()) return;
  FPoly.Clear();
  TdtpFontRenderer renderer(FFont);
  SetupRenderer(renderer);
  // Scale 1 keeps the outline in mm, and a baseline at the ascent puts the top of the line at y =
  // 0, the position TransformPolygon expects.
  renderer.TextToPolygon(FText, FPoly, 0, renderer.GetAscent(), 1);
  double wW = 0, hW = 0;
  renderer.TextExtent(u"W", wW, hW);
  renderer.TextExtent(FText, FPolyWidth, FPolyHeight);
  TFixed w = mmToFixed(FPolyWidth);
  // Text without width takes the width of a W, so that an empty text still has a box.
  if (w <= 0) {
    w = mmToFixed(wW);
    FPolyWidth = wW;
  }
  TFixed h = mmToFixed(FPolyHeight);
  TransformPolygon(w, h);
  // Tested after the call because TransformPolygon may change the flag, as the curved text does.
  // When it is false, the box keeps the straight text's extent.
  if (!FScaleToTransform) return;
  const auto& contours = FPoly.GetPoints();
  if (!contours.empty()) {
    bool any = false;
    TFixed left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& c : contours)
      for (const TFixedPoint& p : c) {
        // The first point starts the box. Starting from zero would count the origin in, and an
        // outline from 5 to 9 would measure 9 instead of 4.
        if (!any) {
          left = right = p.X;
          top = bottom = p.Y;
          any = true;
          continue;
        }
        left = std::min(left, p.X);
        right = std::max(right, p.X);
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
      }
    // A damaged design's extreme geometry spans more than a fixed-point number holds: its box then
    // stays the text's own extent.
    const int64_t wide = int64_t(right) - left, high = int64_t(bottom) - top;
    constexpr int64_t fixedMax = std::numeric_limits<TFixed>::max();
    // Offset takes the negated left and top, and the negative of the lowest 32-bit value does not
    // fit in 32 bits, hence the tests on both besides width and height.
    if (wide > fixedMax || high > fixedMax || -int64_t(left) > fixedMax || -int64_t(top) > fixedMax) return;
    w = TFixed(wide);
    h = TFixed(high);
    // Moves the outline so that its top-left is at the origin again. With left at -1 mm and right
    // at 2 mm it shifts by 1 mm and the width becomes 3 mm.
    if (left != 0 || top != 0) FPoly.Offset(-left, -top);
  }
  // The bent size is taken over only where it exceeds a W; a smaller one leaves the straight
  // extent in place.
  if (w > mmToFixed(wW)) FPolyWidth = w / 65536.0;
  if (h > mmToFixed(hW)) FPolyHeight = h / 65536.0;
}

// The base class acquires the font first; the outline cannot be built without it.
void TdtpTransFormText::Loaded() {
  TdtpPolygonText::Loaded();
  BuildTextPolygon();
}

// Built before the layout measures, since MeasureText merely reports the sizes found here.
void TdtpTransFormText::PrepareLayout() { BuildTextPolygon(); }

// The position and count are ignored: the whole text is a single piece, whatever part is asked
// for.
void TdtpTransFormText::MeasureText(int32_t, int32_t, double& width, double& height) {
  width = FPolyWidth;
  height = FPolyHeight;
}

float TdtpTransFormText::GetLineSpacing() {
  const TdtpTextSpan* first = GetSpans(0);
  return first ? first->GetHeight() : 0;
}

// Also hands the renderer FGlyphs, from which the caret code reads glyph edges and the curved text
// reads which contours belong to a glyph.
void TdtpTransFormText::SetupRenderer(TdtpFontRenderer& renderer) {
  TdtpPolygonText::SetupRenderer(renderer);
  renderer.SetGlyphPlacement(&FGlyphs);
  // Pieces of 1 mm; beyond half a metre of font height they grow with it, so that a huge stored
  // height cannot make a huge outline.
  if (FBreakupPolygon) renderer.SetBreakupLength(std::max(1.0, std::fabs(renderer.GetFontHeight()) / 500));
}

// Takes caret positions from the glyph placements, changing just X. A character starts at its
// glyph's left edge, and the caret after the last one stands at that glyph's right edge. With 5
// characters and 4 placements, index 4 is clamped to 3.
void TdtpTransFormText::CalcSpanCaretPositions(TdtpTextSpan& span, float) {
  const int32_t count = span.GetCharCount();
  const int32_t placements = FGlyphs.Count();
  if (count <= 0 || placements == 0) return;
  const int64_t first = int64_t(span.GetCharPos()) - 1;
  if (first < 0 || first + count + 1 > int64_t(FCaretPositions.size())) return;
  // Shaping may merge characters into one glyph (a lam-alef ligature), so there can be fewer
  // placements than characters: the characters past the last glyph take its place.
  auto placement = [&](int64_t i) {
    return FGlyphs.Items(static_cast<int32_t>(std::clamp<int64_t>(i, 0, placements - 1)));
  };
  for (int32_t i = 0; i < count; ++i)
    FCaretPositions[static_cast<size_t>(first + i)].X = static_cast<float>(placement(first + i)->GetLeft() / 65536.0);
  FCaretPositions[static_cast<size_t>(first + count)].X =
      static_cast<float>(placement(first + count - 1)->GetRight() / 65536.0);
}

void TdtpTransFormText::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  if (!AssureFont()) return;
  const TdtpMatrix& m = GetTransform().GetMatrix();
  TFixedTransform t;
  // Rows give x' = A x + C y + E and y' = B x + D y + F. mmToFixed is used here simply to bring
  // the entries to 16.16.
  t.SetMatrix(TFixedMatrix{{{mmToFixed(m.A), mmToFixed(m.C), mmToFixed(m.E)},
                            {mmToFixed(m.B), mmToFixed(m.D), mmToFixed(m.F)},
                            {0, 0, gr32::FixedOne}}});
  // The mapped outline is kept apart, because FPoly must stay in mm for the next paint at another
  // zoom.
  TPolygon32Ex mapped;
  mapped.Clear();
  bool first = true;
  for (const auto& contour : FPoly.GetPoints()) {
    if (!first) mapped.Newline();
    first = false;
    for (const TFixedPoint& p : contour) mapped.Add(t.TransformPoint(p));
  }
  drawOutline(bitmap, mapped, m.A);
}

void TdtpTransFormText::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpPolygonText::SetPropertyByName(name, value);
  // Text that is no number counts as 0, and a value other than 1 selects tmPoints.
  if (rtl::SameText(name, "TransformMethod"))
    SetTransformMethod(rtl::StrToIntDef(value, 0) == tmGlyphs ? tmGlyphs : tmPoints);
}

void TdtpTransFormText::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPolygonText::SaveToXml(node);
  node->WriteInteger("TransformMethod", FTransformMethod);
}

void TdtpTransFormText::LoadFromXml(xml::TXmlNode* node) {
  TdtpPolygonText::LoadFromXml(node);
  // The setter below would record an undo step; loading a design must not leave one.
  TdtpRecordingPause pause(GetDocument());
  // A missing entry reads as 0 and so selects tmPoints, even in a curved text, which starts with
  // tmGlyphs.
  SetTransformMethod(node->ReadInteger("TransformMethod", 0) == tmGlyphs ? tmGlyphs : tmPoints);
}

// ---------------------------------------------------------------------------------------------
// TdtpCurvedText

TdtpCurvedText::TdtpCurvedText() {
  FTransformMethod = tmGlyphs;
  FBreakupPolygon = true;
  FScaleToTransform = true;
}

// The range check precedes undo and assignment, and an unchanged angle neither records a step nor
// rebuilds the text.
void TdtpCurvedText::SetCurveAngle(float value) {
  CheckHeldFloat(value, "heldCurveAngle", -cMaxStoredCurveAngle, cMaxStoredCurveAngle);
  if (value == FCurveAngle) return;
  AddUndoFloat(cmdSetProp, "CurveAngle", FCurveAngle);
  FCurveAngle = value;
  UpdateText();
}

// Bends the text around a circle centred at the origin: upwards for a positive angle, downwards
// for a negative one. tmPoints bends the glyph shapes themselves, while tmGlyphs turns each glyph
// as a rigid piece.
void TdtpCurvedText::TransformPolygon(TFixed width, TFixed height) {
  // A zero angle would need an infinite radius, so the text stays straight and keeps its straight
  // box.
  if (FCurveAngle == 0) {
    FScaleToTransform = false;
    return;
  }
  FScaleToTransform = true;
  // Multiplied in 64 bits, as two 16.16 sizes easily exceed 32.
  if (int64_t(width) * height == 0) return;
  const double w = width / 65536.0;
  // The angle is measured from the middle of the text to its end, so the whole text covers twice
  // as much. A width of 100 mm at 90 degrees gives r = 31.83 mm, whose half circle is 100 mm long.
  // A negative angle makes r negative.
  const double r = w * 180.0 / (2 * cPi * FCurveAngle);
  if (!std::isfinite(r) || r == 0) return;
  if (FTransformMethod == tmPoints) {
    if (FCurveAngle > 0) {
      // Bottom centre of the text at the origin, the text on the outside of the upper arc.
      FPoly.Offset(-(width / 2), -height);
      gr32::TArrayOfArrayOfFixedPoint contours = FPoly.GetPoints();
      for (auto& c : contours)
        for (TFixedPoint& p : c) {
          // Height above the baseline adds to the radius, as y is negative there, and distance
          // along the text becomes an angle. With r = 31.83 the bottom centre lands at (0, -31.83)
          // and the right end, x = 50, at (31.83, 0).
          const double radius = r - p.Y / 65536.0, theta = -p.X / (65536.0 * r);
          p = TFixedPoint{toFixed(-(std::sin(theta) * radius * 65536)), toFixed(-(std::cos(theta) * radius * 65536))};
        }
      FPoly.SetPoints(contours);
    } else {
      // Top centre at the origin, the text on the inside of the lower arc.
      FPoly.Offset(-(width / 2), 0);
      gr32::TArrayOfArrayOfFixedPoint contours = FPoly.GetPoints();
      const double rr = -r;
      for (auto& c : contours)
        for (TFixedPoint& p : c) {
          // Here the tops of the text lie at radius rr and lower points further out, at rr + y;
          // the top centre lands at (0, rr), below the circle's centre.
          const double radius = p.Y / 65536.0 + rr, theta = -p.X / (65536.0 * rr);
          p = TFixedPoint{toFixed(-(std::sin(theta) * radius * 65536)), toFixed(std::cos(theta) * radius * 65536)};
        }
      FPoly.SetPoints(contours);
    }
    return;
  }
  gr32::TArrayOfArrayOfFixedPoint contours = FPoly.GetPoints();
  // The height within the line that is laid on the circle: for a 10 mm line, 7 mm down when
  // bending upwards and 3 mm down when bending downwards.
  const TFixed cy = toFixed(height * (FCurveAngle > 0 ? 0.7 : 0.3));
  const auto contourCount = static_cast<int64_t>(contours.size());
  for (int32_t g = 0; g < FGlyphs.Count(); ++g) {
    const TdtpGlyphPlacement* placement = FGlyphs.Items(g);
    // Added in 64 bits because two edges may together exceed 32; their mean fits again.
    const TFixed cx = TFixed((int64_t(placement->GetLeft()) + placement->GetRight()) / 2);
    // In double: a damaged file's glyphs may lie anywhere in the fixed-point range.
    const double a = -(double(cx) - width / 2) / (65536.0 * r);
    // The signed r serves both directions: the middle glyph, with a = 0, goes to (0, -r), which is
    // above the centre for a positive r and below it for a negative one.
    const TFixed tx = toFixed(-(std::sin(a) * r * 65536)), ty = toFixed(-(std::cos(a) * r * 65536));
    TFixedTransform t;
    // Turning about the glyph's own pivot leaves the pivot in place, so the following shift
    // carries it exactly from (cx, cy) to (tx, ty).
    t.Rotate(cx, cy, a);
    t.Translate(double(tx) - cx, double(ty) - cy);
    const int64_t from = std::max<int64_t>(placement->GetPolygonIndex(), 0);
    // The range is cut to the contours that exist. A glyph without contours, such as a space,
    // gives an empty loop.
    const int64_t to = std::min<int64_t>(int64_t(placement->GetPolygonIndex()) + placement->GetPolygonCount(), contourCount);
    for (int64_t i = from; i < to; ++i)
      for (TFixedPoint& p : contours[static_cast<size_t>(i)]) p = t.TransformPoint(p);
  }
  FPoly.SetPoints(contours);
}

void TdtpCurvedText::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpTransFormText::SetPropertyByName(name, value);
  if (rtl::SameText(name, "CurveAngle")) SetCurveAngle(TextToSingle(value));
}

void TdtpCurvedText::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpTransFormText::SaveToXml(node);
  node->WriteFloat("CurveAngle", FCurveAngle);
}

void TdtpCurvedText::LoadFromXml(xml::TXmlNode* node) {
  TdtpTransFormText::LoadFromXml(node);
  // Keeps the setter from recording undo while loading; the angle held so far is passed as the
  // default.
  TdtpRecordingPause pause(GetDocument());
  SetCurveAngle(ReadHeldFloat(*node, "CurveAngle", FCurveAngle, -cMaxStoredCurveAngle, cMaxStoredCurveAngle));
}

// ---------------------------------------------------------------------------------------------
// TWaveTransform and TdtpWavyText

void TWaveTransform::changed() {
  if (FParent) FParent->UpdateText();
}

// Builds names such as "WaveX.Amplitude", which TdtpWavyText::SetPropertyByName takes apart again.
// The wave names and the prefixes there must agree, or undo would not reach the wave.
void TWaveTransform::recordUndo(const char* property, float old) {
  if (FParent) FParent->AddUndoFloat(cmdSetProp, FName + "." + property, old);
}

// Zero and negative lengths are stored too, but IsActive then switches the wave off.
void TWaveTransform::SetWaveLength(float value) {
  CheckHeldFloat(value, "heldWave", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FWaveLength) return;
  recordUndo("WaveLength", FWaveLength);
  FWaveLength = value;
  changed();
}

// Moves the wave's phase in mm: with a length of 20, a shift of 5 starts the text at a crest, and
// a shift of 20 changes nothing.
void TWaveTransform::SetWaveShift(float value) {
  CheckHeldFloat(value, "heldWave", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FWaveShift) return;
  recordUndo("WaveShift", FWaveShift);
  FWaveShift = value;
  changed();
}

void TWaveTransform::SetAmplitude(float value) {
  CheckHeldFloat(value, "heldWave", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FAmplitude) return;
  recordUndo("Amplitude", FAmplitude);
  FAmplitude = value;
  changed();
}

// With length 20, no shift and amplitude 2, the offset at t = 5 mm is 2 mm, or 131072. The length
// is a divisor, so IsActive must be checked first.
TFixed TWaveTransform::Offset(TFixed t) const {
  return toFixed(std::sin(2 * cPi / FWaveLength * (t / 65536.0 + FWaveShift)) * FAmplitude * 65536);
}

void TWaveTransform::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteFloat("WaveLength", FWaveLength);
  node->WriteFloat("WaveShift", FWaveShift);
  node->WriteFloat("Amplitude", FAmplitude);
}

// Writes the fields directly instead of through the setters, so no undo is recorded and the text
// is updated once rather than three times.
void TWaveTransform::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  FWaveLength = ReadHeldFloat(*node, "WaveLength", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FWaveShift = ReadHeldFloat(*node, "WaveShift", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FAmplitude = ReadHeldFloat(*node, "Amplitude", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  changed();
}

// The waves hold plain pointers back to this text, which owns them and therefore outlives them.
TdtpWavyText::TdtpWavyText()
    : FWaveY(std::make_unique<TWaveTransform>(this, "WaveY")), FWaveX(std::make_unique<TWaveTransform>(this, "WaveX")) {
  FTransformMethod = tmPoints;
  FBreakupPolygon = true;
  // The outline keeps its place and the box stays the unbent text's; the curbs hold the waves.
  FScaleToTransform = false;
}

TdtpWavyText::~TdtpWavyText() = default;

// The sizes passed in are not needed, since waves depend on position alone. Bounds are gathered
// even with both waves off, because ValidateCurbSizes relies on them.
void TdtpWavyText::TransformPolygon(TFixed, TFixed) {
  const bool waveX = FWaveX->IsActive(), waveY = FWaveY->IsActive();
  gr32::TArrayOfArrayOfFixedPoint contours = FPoly.GetPoints();
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (auto& c : contours)
    for (TFixedPoint& p : c) {
      // Both waves read the point as it was before either moved it.
      const TFixedPoint was = p;
      // In 64 bits: a point near the edge of the fixed range moved by a full offset.
      if (waveX) p.Y = toFixed(double(int64_t(was.Y) - FWaveX->Offset(was.X)));
      // WaveX runs along x and moves points vertically; WaveY runs along y and moves them
      // sideways.
      if (waveY) p.X = toFixed(double(int64_t(was.X) - FWaveY->Offset(was.Y)));
      if (!any) {
        left = right = p.X;
        top = bottom = p.Y;
        any = true;
      }
      left = std::min<int64_t>(left, p.X);
      right = std::max<int64_t>(right, p.X);
      top = std::min<int64_t>(top, p.Y);
      bottom = std::max<int64_t>(bottom, p.Y);
    }
  FOutlineBounds = any ? TFloatRect{float(left / 65536.0), float(top / 65536.0), float(right / 65536.0),
                                    float(bottom / 65536.0)}
                       : TFloatRect{};
  // Without an active wave the points are unchanged and need not be written back.
  if (waveX || waveY) FPoly.SetPoints(contours);
}

// Widens the curbs, never narrowing them, to hold what sticks out of the box. For a box 40 mm wide
// and an outline from -2 to 43, the left curb becomes at least 2 and the right at least 3. The
// base class then gets the widened values.
void TdtpWavyText::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  const TFloatRect& b = FOutlineBounds;
  if (b.Right > b.Left || b.Bottom > b.Top) {
    // Held to what a design stores, so a damaged wave cannot ask for a huge cache.
    const auto reach = [](float v) { return std::clamp(v, 0.0f, cMaxStoredShapeMm); };
    left = std::max(left, reach(-b.Left));
    top = std::max(top, reach(-b.Top));
    right = std::max(right, reach(b.Right - GetDocWidth()));
    bottom = std::max(bottom, reach(b.Bottom - GetDocHeight()));
  }
  TdtpTransFormText::ValidateCurbSizes(left, top, right, bottom);
}

void TdtpWavyText::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpTransFormText::SetPropertyByName(name, value);
  for (TWaveTransform* wave : {FWaveX.get(), FWaveY.get()}) {
    const std::string prefix = wave == FWaveX.get() ? "WaveX." : "WaveY.";
    // Requires at least one character after the prefix; "WaveX.Amplitude" leaves "Amplitude" for
    // the tests below.
    if (name.size() <= prefix.size() || !rtl::SameText(name.substr(0, prefix.size()), prefix)) continue;
    const std::string property = name.substr(prefix.size());
    if (rtl::SameText(property, "WaveLength"))
      wave->SetWaveLength(TextToSingle(value));
    else if (rtl::SameText(property, "WaveShift"))
      wave->SetWaveShift(TextToSingle(value));
    else if (rtl::SameText(property, "Amplitude"))
      wave->SetAmplitude(TextToSingle(value));
  }
}

void TdtpWavyText::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpTransFormText::SaveToXml(node);
  // Both waves use the same entry names, so each gets a child node of its own.
  FWaveX->SaveToXml(node->NodeNew("WaveX"));
  FWaveY->SaveToXml(node->NodeNew("WaveY"));
}

void TdtpWavyText::LoadFromXml(xml::TXmlNode* node) {
  TdtpTransFormText::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  // A wave whose node is missing keeps its present values.
  if (xml::TXmlNode* x = node->NodeByName("WaveX")) FWaveX->LoadFromXml(x);
  if (xml::TXmlNode* y = node->NodeByName("WaveY")) FWaveY->LoadFromXml(y);
}

// ---------------------------------------------------------------------------------------------
// TFixedTransform

void TFixedTransform::Clear() { FMatrix = TFixedMatrix{{{gr32::FixedOne, 0, 0}, {0, gr32::FixedOne, 0}, {0, 0, gr32::FixedOne}}}; }

// Computes left x FMatrix into a separate matrix, since the old entries are still being read. Sums
// are kept in 64 bits and wrapped at the end.
void TFixedTransform::multiplyBy(const TFixedMatrix& left) {
  TFixedMatrix c{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      int64_t sum = 0;
      for (size_t k = 0; k < 3; ++k) sum += MulFixed(left[i][k], FMatrix[k][j]);
      c[i][j] = WrapFixed(sum);
    }
  FMatrix = c;
}

void TFixedTransform::Translate(TFixed dx, TFixed dy) {
  multiplyBy(TFixedMatrix{{{gr32::FixedOne, 0, dx}, {0, gr32::FixedOne, dy}, {0, 0, gr32::FixedOne}}});
}

// Moves the centre to the origin, turns, and moves back. At a quarter turn (1, 0) becomes (0, -1),
// which is counter-clockwise with y pointing down.
void TFixedTransform::Rotate(TFixed cx, TFixed cy, double angle) {
  const bool centred = cx != 0 || cy != 0;
  if (centred) Translate(-cx, -cy);
  const TFixed c = toFixed(std::cos(angle) * 65536), s = toFixed(std::sin(angle) * 65536);
  multiplyBy(TFixedMatrix{{{c, s, 0}, {-s, c, 0}, {0, 0, gr32::FixedOne}}});
  if (centred) Translate(cx, cy);
}

// The third row is not used, so the mapping is affine, without perspective division.
TFixedPoint TFixedTransform::TransformPoint(const TFixedPoint& p) const {
  return TFixedPoint{
      WrapFixed(int64_t(MulFixed(FMatrix[0][0], p.X)) + MulFixed(FMatrix[0][1], p.Y) + FMatrix[0][2]),
      WrapFixed(int64_t(MulFixed(FMatrix[1][0], p.X)) + MulFixed(FMatrix[1][1], p.Y) + FMatrix[1][2])};
}

}  // namespace vistrel
