// The colour effects' element readers (brightness/contrast, HSL, sepia and CMYK proofing), each
// effect then painted on a shape, so that what a damaged element holds (levels, offsets, an intent
// that is no number, profile paths naming anything at all) meets the tables and the transform.
#include "docengine/model/dtpEffectShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;

bool isColourEffect(TdtpEffectClass cls) {
  return cls == TdtpBrightContrEffect::StaticClass() || cls == TdtpHSLAdjustEffect::StaticClass() ||
         cls == TdtpSepiaEffect::StaticClass() || cls == TdtpCMYKEffect::StaticClass();
}

void read(const uint8_t* data, size_t size) {
  xml::TNativeXml doc;
  doc.LoadFromString(fuzz::AsText(data, size));
  xml::TXmlNode* root = doc.GetRoot();
  const TdtpEffectClass cls = EffectClassByName(root->ReadString("ClassName"));
  if (!isColourEffect(cls)) return;
  TdtpRectangleShape shape;
  shape.SetDocBounds(0, 0, 12, 8);
  std::unique_ptr<TdtpEffect> effect = cls->Create();
  TdtpEffect* e = effect.get();
  shape.EffectAdd(std::move(effect));
  e->LoadFromXml(root);
  (void)shape.ExportToBitmap(48, 32, 0, dtScreen);
  auto again = NewXmlDocument("effect");
  e->SaveToXml(again->GetRoot());
  (void)again->SaveToString();
}

std::string element(TdtpEffect& e) {
  auto doc = NewXmlDocument("effect");
  e.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  {
    TdtpBrightContrEffect e;
    e.SetBrightness(-40);
    e.SetContrast(1.7f);
    all.push_back(element(e));
  }
  {
    TdtpHSLAdjustEffect e;
    e.SetHue(0.75f);
    e.SetSaturation(-0.5f);
    e.SetLightness(0.25f);
    all.push_back(element(e));
  }
  {
    TdtpSepiaEffect e;
    e.SetDepth(90);
    all.push_back(element(e));
  }
  {
    TdtpCMYKEffect e;
    e.SetIntentProfile("1");
    e.SetBlackComp(true);
    e.SetSrcProfile("/usr/share/color/icc/ghostscript/default_rgb.icc");
    e.SetDestProfile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    all.push_back(element(e));
  }
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
