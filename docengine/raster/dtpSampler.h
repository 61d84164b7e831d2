// The map sampler: draws a bitmap (the map) onto a target bitmap through an affine transform,
// sampling the map at the inverse-mapped centre of every target pixel it covers, with optional
// oversampling for smooth edges.
//
// Positions inside the map are handled in 1/256 pixel: map pixel (i, j) covers the square from
// (256 i, 256 j) to (256 i + 256, 256 j + 256), so its centre lies at (256 i + 128, 256 j + 128)
// and the identity transform reads every pixel exactly at its centre. Between centres the map is
// read bilinearly by the raster layer; neighbours outside the map's clip rectangle read as its
// outer colour, so edges fade into it over one pixel, centred on the edge.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel {

class TdtpGenericTransform;

// Spreads total (in 1/256 pixel) evenly over n steps and writes the n + 1 positions of the step
// ends: positions[0] = 0, positions[k] = floor(k * total / n), positions[n] = total exactly, for
// either sign of total. n <= 0 writes positions[0] only.
void SpreadPositions(int64_t total, int32_t n, int64_t* positions);

class TdtpSampler {
 public:
  TdtpSampler() = default;
  virtual ~TdtpSampler();
  TdtpSampler(const TdtpSampler&) = delete;
  TdtpSampler& operator=(const TdtpSampler&) = delete;

  // The forward transform from map pixels to target pixels; borrowed, it must stay alive while
  // the sampler is used. The sampler keeps its own inverse of it. A transform that cannot be
  // inverted raises EZeroDivide and leaves the sampler as it was. nullptr forgets the transform.
  void SetTransform(TdtpGenericTransform* transform);
  TdtpGenericTransform* GetTransform() const { return FTransform; }
  // Borrowed.
  void SetDest(gr32::TBitmap32* dest) { FDest = dest; }
  gr32::TBitmap32* GetDest() const { return FDest; }
  // Stored for the callers; the sampler does not read it.
  void SetDestRect(const gr32::TFloatRect& rect) { FDestRect = rect; }
  const gr32::TFloatRect& GetDestRect() const { return FDestRect; }

  // The samples of the target pixels (x, y) to (x + count - 1, y); the buffer belongs to the
  // sampler and is valid until the next call.
  virtual const gr32::TColor32* SampleSpan(int32_t x, int32_t y, int32_t count) = 0;
  // Blends the sampled map over the target pixels that the transformed rectangle (in map pixels)
  // may cover.
  virtual void SampleRect(const gr32::TFloatRect& rect) = 0;

 protected:
  TdtpGenericTransform* FTransform = nullptr;
  std::unique_ptr<TdtpGenericTransform> FTransInv;
  gr32::TBitmap32* FDest = nullptr;
  gr32::TFloatRect FDestRect;
};

class TdtpMapSampler : public TdtpSampler {
 public:
  // Oversampling 2 (four samples a pixel).
  TdtpMapSampler();

  // Borrowed.
  void SetMap(gr32::TBitmap32* map) { FMap = map; }
  gr32::TBitmap32* GetMap() const { return FMap; }

  // v by v samples a pixel, v from 1 to 6; otherwise EVistrelError "Illegal oversampling value"
  // and the setting stays.
  void SetOverSampling(int32_t v);
  // Samples a pixel: the oversampling squared.
  int32_t GetSamplingCount() const { return FSamplingCount; }

  // Without a transform or a map the samples are transparent.
  const gr32::TColor32* SampleSpan(int32_t x, int32_t y, int32_t count) override;
  // Every pixel of the transformed rectangle's bounding box, clipped to the target, is sampled
  // and blended over the target by the sample's alpha and the map's master alpha, the rows shared
  // among the row workers. Nothing happens without a target, a map or a transform. The transforms
  // are only read, so their XFormP must be safe to call from several threads.
  void SampleRect(const gr32::TFloatRect& rect) override;
  // Target pixels inside these rectangles are left as they are: something drawn later replaces
  // them whole. Borrowed; nil for none.
  void SetSkipRects(const std::vector<gr32::TRect>* rects) { FSkip = rects; }

 private:
  struct RowCache;
  // Buffers of one span; they only grow. pass names the map's contents: spans filled under one
  // pass may share the mixes of the map's rows (see RowCache), so a new pass is taken whenever
  // the map may have changed since.
  struct SpanBuffers {
    SpanBuffers();
    ~SpanBuffers();
    std::vector<gr32::TColor32> samples;
    uint64_t pass = 0;
    std::unique_ptr<RowCache> rows;
  };
  // Also gives the run [first, end) of samples that may differ from the map's outer colour. Only
  // the samples [from, to) of the span are made, each the same as in the whole span.
  void fillSpan(int32_t x, int32_t y, int32_t count, SpanBuffers& buffers, int32_t& first, int32_t& end,
                int32_t from, int32_t to) const;

  gr32::TBitmap32* FMap = nullptr;
  SpanBuffers FBuffer;  // SampleSpan's
  int32_t FSamplingCount = 0;
  std::vector<gr32::TFloatPoint> FSamplingPoints;
  const std::vector<gr32::TRect>* FSkip = nullptr;
};

}  // namespace vistrel
