// The cached drawing of a shape: its curbed box drawn into a bitmap of its own resolution and
// sampled into every target after. The cache is
//   invalid  while it has no resolution: the next paint draws it again, into the same bitmap;
//   whole    once every row is drawn: it is then the shape's picture (hit tests, exports);
//   partial  while a print's bands make it: it holds rows [Top, Bottom) only, made as the bands
//            need them and trimmed from the top as they pass. A partial cache is never the
//            shape's picture.
#pragma once

#include <cstdint>
#include <memory>

#include "docengine/raster/dtpTransform.h"
#include "platform/gr32/GR32.h"

namespace vistrel {

class TdtpShape;
struct TDeviceContext;
struct TdtpCacheLedger;

class TdtpShapeCache {
 public:
  // The whole drawing; nil while there is none or it holds only some rows.
  gr32::TBitmap32* Picture() const { return FPartial ? nullptr : FBitmap.get(); }
  bool Valid() const { return FBitmap && FDpm > 0 && !FPartial; }
  bool Has() const { return FBitmap != nullptr; }
  // Dots per mm of the cache, 0 while invalid.
  float Dpm() const { return FDpm; }
  void SetDpm(float value) { FDpm = value; }
  // Drawn again at the next paint; the bitmap is kept for it.
  void Invalidate() { FDpm = 0; }
  // The bitmap freed.
  void Drop();

  // Makes what a paint of shape into target for rect (mm; in shape space, or else in the
  // parent's) samples: the cache drawn afresh when it is invalid or of another resolution than
  // the one forced, and, of a partial one, the rows the target's row window reads. Gives the
  // bitmap to sample and toTarget, its pixels to the target's; nil when nothing is to be drawn.
  gr32::TBitmap32* Prepare(TdtpShape& shape, const gr32::TBitmap32& target, const gr32::TFloatRect& rect,
                           const TDeviceContext& device, bool rectInShapeSpace, int32_t factor,
                           TdtpTransform& toTarget);
  // Counts the bitmap's bytes in the ledger of a print; over its budget the bitmap becomes the
  // ledger's spare instead and false is answered (the shape then drops what is left).
  bool KeepWithin(TdtpCacheLedger& ledger);
  // Of a partial cache of the unturned shape, gives back the rows above the page's y (mm).
  void TrimAbove(const TdtpShape& shape, float pageY);

 private:
  std::unique_ptr<gr32::TBitmap32> FBitmap;
  float FDpm = 0;
  uint64_t FPass = 0;  // the render pass that drew the cache, 0 for none
  bool FPartial = false;
  int32_t FTop = 0, FBottom = 0;  // the rows a partial cache holds
};

}  // namespace vistrel
