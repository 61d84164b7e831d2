// The page's band rendering as it stood before the bands of one picture shared their shape caches:
// every band cleared to the transparent paper, and every cache rendered again at each paint that
// forces the resolution. Kept so the export can be held to the same pixels. Test code only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "docengine/model/dtpPage.h"
#include "docengine/print/dtpPrint.h"
#include "platform/gr32/GR32.h"
#include "platform/vcl/Canvas.h"

namespace vistrel::reference {

class TBandRenderer {
 public:
  TBandRenderer(TdtpPage& page, int32_t width, int32_t height, int64_t bandPixels = int64_t(1) << 22)
      : FPage(page), FWidth(std::max(width, 1)), FHeight(std::max(height, 1)) {
    FBandRows = static_cast<int32_t>(std::clamp<int64_t>(bandPixels / FWidth, 1, FHeight));
    FPaper = gr32::Color32(page.GetPageColor());
    FRow.resize(static_cast<size_t>(FWidth) * 3);
  }

  const uint8_t* Row(int32_t y) {
    y = std::clamp(y, 0, FHeight - 1);
    if (FBandTop < 0 || y < FBandTop || y >= FBandTop + FBand.GetHeight()) renderBand(y - y % FBandRows);
    const gr32::TColor32* src = FBand.GetScanLine(y - FBandTop);
    const uint32_t pr = (FPaper >> 16) & 0xFF, pg = (FPaper >> 8) & 0xFF, pb = FPaper & 0xFF;
    uint8_t* out = FRow.data();
    for (int32_t x = 0; x < FWidth; ++x, out += 3) {
      const gr32::TColor32 c = src[x];
      const uint32_t a = c >> 24, na = 255 - a;
      out[0] = uint8_t((((c >> 16) & 0xFF) * a + pr * na + 127) / 255);
      out[1] = uint8_t((((c >> 8) & 0xFF) * a + pg * na + 127) / 255);
      out[2] = uint8_t(((c & 0xFF) * a + pb * na + 127) / 255);
    }
    return FRow.data();
  }

 private:
  void renderBand(int32_t top) {
    const int32_t rows = std::min(FBandRows, FHeight - top);
    FBand.SetSize(FWidth, rows);
    FBand.Clear(gr32::SetAlpha(FPaper, 0));
    vcl::TCanvas canvas(&FBand);
    TdtpCanvasSurface surface(canvas);
    FPage.PrintToFileBand(surface, TRect{0, -top, FWidth, FHeight - top}, 0, TRect{0, 0, FWidth, rows}, 0, true);
    FBandTop = top;
  }

  TdtpPage& FPage;
  int32_t FWidth, FHeight, FBandRows;
  gr32::TBitmap32 FBand;
  int32_t FBandTop = -1;
  gr32::TColor32 FPaper = 0;
  std::vector<uint8_t> FRow;
};

}  // namespace vistrel::reference
