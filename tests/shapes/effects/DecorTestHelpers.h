// Fixtures shared by the decorating effects' tests: a shape placed in a bitmap of known scale, so
// that an effect can be applied the way the shape's cache applies it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/gr32/GR32.h"
#include "platform/xml/NativeXml.h"

namespace vistrel::test {

// A shape of w x h mm drawn at dpm pixels per mm with curb mm on every side, and its bitmap.
struct PlacedShape {
  std::unique_ptr<TdtpEffectShape> Shape = std::make_unique<TdtpEffectShape>();
  // On the heap, so that a fixture can be handed back from a function.
  std::unique_ptr<gr32::TBitmap32> BitmapHolder = std::make_unique<gr32::TBitmap32>();
  gr32::TBitmap32& Bitmap = *BitmapHolder;
  TDeviceContext Device;

  PlacedShape(float w, float h, float dpm, float curb = 0, gr32::TColor32 fill = gr32::clTransparent32) {
    Shape->SetDocBounds(0, 0, w, h);
    Shape->SetCurbSizes(curb, curb, curb, curb);
    const int32_t c = static_cast<int32_t>(std::ceil(curb * dpm));
    Bitmap.SetSize(static_cast<int32_t>(std::lround(w * dpm)) + 2 * c,
                   static_cast<int32_t>(std::lround(h * dpm)) + 2 * c);
    Bitmap.Clear(fill);
    Shape->SetTransformMatrix(TdtpMatrix{dpm, 0, 0, dpm, double(c), double(c)});
    Device.ActualDpm = Device.CacheDpm = dpm;
  }

  // The effect joins the shape and runs over the bitmap.
  template <class E>
  E* add(std::unique_ptr<E> effect) {
    E* e = effect.get();
    Shape->EffectAdd(std::move(effect));
    return e;
  }
  void apply(TdtpEffect& e) { e.Apply(Bitmap, Device); }
};

// The element an effect writes, as text.
inline std::string EffectXml(TdtpEffect& effect) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  effect.SaveToXml(doc->GetRoot());
  return doc->GetRoot()->WriteToString();
}

// A kit XML document read from text (its root is what an effect reads).
inline std::unique_ptr<xml::TNativeXml> XmlFrom(const std::string& text) {
  auto doc = std::make_unique<xml::TNativeXml>();
  doc->LoadFromString(text);
  return doc;
}

}  // namespace vistrel::test
