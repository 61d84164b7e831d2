// Fixtures of the colour and filter effect tests: a host shape whose paint transform is the
// identity (so shape mm are bitmap pixels), a stand-in for the text shapes, the worker-count
// guard and the ICC profiles the proofing tests use.
#pragma once

#include <lcms2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/SysUtils.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel::test {

// An effect shape of w x h mm; with the identity transform its box is w x h pixels at (0, 0).
inline std::unique_ptr<TdtpEffectShape> hostShape(float w, float h) {
  auto s = std::make_unique<TdtpEffectShape>();
  s->SetDocBounds(0, 0, w, h);
  return s;
}

// Only the class name matters to the effects that treat text apart: the text classes live in
// another unit, and this stands in for them.
class TFakeTextShape : public TdtpEffectShape {
 public:
  static TdtpShapeClass StaticClass() {
    static const TdtpShapeClassInfo info{
        "TdtpTextBaseShape", TdtpEffectShape::StaticClass(),
        []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TFakeTextShape>(); }};
    return &info;
  }
  TdtpShapeClass ClassType() const override { return StaticClass(); }
};

// Forces the row workers' count for a scope.
class TWorkerCount {
 public:
  explicit TWorkerCount(int32_t n) { SetRowWorkerCount(n); }
  ~TWorkerCount() { SetRowWorkerCount(0); }
};

// The CMYK printing profile scripts/setup installs.
inline const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// An sRGB profile written by Little CMS into a temporary file, removed with the object.
class TSrgbProfileFile {
 public:
  TSrgbProfileFile() : FName(rtl::CreateTempFile(rtl::GetTempFolder(), "srgb")) {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSaveProfileToFile(p, FName.c_str());
    cmsCloseProfile(p);
  }
  ~TSrgbProfileFile() { std::remove(FName.c_str()); }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

}  // namespace vistrel::test
