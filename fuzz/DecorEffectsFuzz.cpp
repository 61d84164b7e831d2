// The decorating effects' element readers (mask, shadow, frame, gradient, texture, reflection),
// each effect then painted on a shape through the shape's cache, so that what a damaged element
// asks for (curbs, blur radii, tile sizes, placements) meets the allocation and the loops.
#include "fuzz/FuzzTarget.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/effects/dtpReflectionEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTextureEffect.h"

namespace {

using namespace vistrel;

// The input is the XML of one effect element, and its ClassName decides which effect class is
// created. Loading, painting and saving then all run on that one effect.
void read(const uint8_t* data, size_t size) {
  xml::TNativeXml doc;
  doc.LoadFromString(fuzz::AsText(data, size));
  xml::TXmlNode* root = doc.GetRoot();
  TdtpEllipseShape shape;
  shape.SetDocBounds(0, 0, 12, 8);
  std::unique_ptr<TdtpEffect> effect = EffectClassByName(root->ReadString("ClassName"))->Create();
  TdtpEffect* e = effect.get();
  // The shape takes ownership here, so e is the only way left to reach the effect. It is valid as
  // long as the shape keeps the effect.
  shape.EffectAdd(std::move(effect));
  e->LoadFromXml(root);
  // The order matters: the element's values are loaded first, then the effect and the shape's
  // curbs are updated from them, and only then is the shape painted.
  e->Update();
  shape.UpdateCurbs();
  (void)shape.ExportToBitmap(48, 32, 2, dtScreen);
  auto again = NewXmlDocument("effect");
  e->SaveToXml(again->GetRoot());
}

std::string element(TdtpEffect& e) {
  auto doc = NewXmlDocument("effect");
  e.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  gr32::TBitmap32 picture(6, 4);
  picture.Clear(gr32::Color32(200, 120, 40));
  picture.SetPixel(1, 1, gr32::clBlack32);
  {
    // One seed nests four masks of three classes. Each static_cast must name the same class that
    // was passed to MaskAddClass, because nothing checks it at run time.
    TdtpMaskEffect e;
    static_cast<TdtpFeatherMask*>(e.MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.1f);
    auto* p = static_cast<TdtpPolygonMask*>(e.MaskAddClass(TdtpPolygonMask::StaticClass(), true));
    p->SetShape(msStar);
    p->SetGlyphText(u"Ab");
    p->SetGlyphFontStyles(3);
    auto* glyphs = static_cast<TdtpPolygonMask*>(e.MaskAddClass(TdtpPolygonMask::StaticClass(), true));
    glyphs->SetStyle(psGlyps);
    glyphs->SetGlyphText(u"Vistrel");
    glyphs->SetGlyphFontName("DejaVu Sans");
    glyphs->SetGlyphFontStyles(4);
    auto* b = static_cast<TdtpBitmapMask*>(e.MaskAddClass(TdtpBitmapMask::StaticClass(), true));
    b->GetImage().SetBitmap(&picture);
    b->SetBounds(0.2f, 0.1f, 0.8f, 0.7f);
    b->SetRotation(frRotate90);
    all.push_back(element(e));
  }
  {
    TdtpShadowEffect e;
    e.SetBlur(0.5f);
    all.push_back(element(e));
  }
  {
    TdtpFrameEffect e;
    e.SetFrameRadius(2);
    all.push_back(element(e));
  }
  for (TdtpPaletteMethodType method : {pmPreset, pmColorStops, pmCustom}) {
    TdtpGradientEffect e;
    e.SetPaletteMethod(method);
    // Adding 5 to the method's number gives each of the three seeds its own direction as well as
    // its own palette method.
    e.SetDirection(static_cast<int32_t>(method) + 5);
    e.GetStops().AddStop(gr32::clRed32, 0);
    e.GetStops().AddStop(gr32::clBlue32, 1);
    // The alpha stops run from 0.2 to 0.9 while the colour stops run from 0 to 1, so both ends of
    // the gradient lie outside the alpha stops.
    e.GetStopsAlpha().AddStop(gr32::clBlack32, 0.2);
    e.GetStopsAlpha().AddStop(gr32::clWhite32, 0.9);
    all.push_back(element(e));
  }
  {
    TdtpTextureEffect e;
    e.GetTexture().SetBitmap(&picture);
    e.SetRenderDpm(2);
    all.push_back(element(e));
  }
  {
    TdtpReflectionEffect e;
    e.SetDeltaZ(20);
    all.push_back(element(e));
  }
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
