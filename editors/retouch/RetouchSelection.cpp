/*
 * Builds and softens a byte mask of selected pixels. The wand and the shape methods clear the
 * mask, write 255 into what they cover and end with updateBounds, which rescans the mask to set
 * FBounds and FHas; Invert and FeatherBy rework the present mask and end the same way. SetSize has
 * to come first, since the methods clip to the mask's size. FeatherBy limits its work to the area
 * around FBounds, so code that writes the mask must refresh the bounds afterwards.
 */
#include "editors/retouch/RetouchSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel::editors {

using namespace gr32;

void TRetouchSelection::SetSize(int32_t width, int32_t height) {
  FMask.SetSize(width, height);
  FHas = false;
  FBounds = TRect{};
}

void TRetouchSelection::Deselect() {
  FMask.Clear(0);
  FHas = false;
  FBounds = TRect{};
}

// Right and bottom are exclusive: a lone selected pixel at (3, 5) gives {3, 5, 4, 6}. On an empty
// mask left stays at Width() and right at 0, so FHas becomes false.
void TRetouchSelection::updateBounds() {
  int32_t left = Width(), top = Height(), right = 0, bottom = 0;
  for (int32_t y = 0; y < Height(); ++y) {
    const uint8_t* row = FMask.GetScanLine(y);
    int32_t x0 = 0;
    while (x0 < Width() && row[x0] == 0) ++x0;
    if (x0 == Width()) continue;
    int32_t x1 = Width();
    while (row[x1 - 1] == 0) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  FHas = right > left;
  FBounds = FHas ? TRect{left, top, right, bottom} : TRect{};
}

void TRetouchSelection::MagicWand(const TBitmap32& picture, TPoint at) {
  FMask.Clear(0);
  const int32_t w = Width(), h = Height();
  // A picture of another size or a click outside it ends with no selection, as the old one is
  // already cleared.
  if (picture.GetWidth() != w || picture.GetHeight() != h || at.X < 0 || at.Y < 0 || at.X >= w || at.Y >= h) {
    updateBounds();
    return;
  }
  // Integer arithmetic: the default Tolerance 20 gives 20 * 255 / 100 = 51, so a seed channel of
  // 100 accepts 49 to 151.
  const int32_t limit = std::clamp<int32_t>(Tolerance, 0, 100) * 255 / 100;
  const TColor32 seed = picture.GetPixel(at.X, at.Y);
  auto near = [&](TColor32 c) {
    for (int shift = 0; shift <= 24; shift += 8)
      if (std::abs(int32_t((c >> shift) & 0xFF) - int32_t((seed >> shift) & 0xFF)) > limit) return false;
    return true;
  };
  if (!Contiguous) {
    for (int32_t y = 0; y < h; ++y) {
      const TColor32* src = picture.GetScanLine(y);
      uint8_t* dst = FMask.GetScanLine(y);
      for (int32_t x = 0; x < w; ++x) dst[x] = near(src[x]) ? 255 : 0;
    }
  } else {
    // Scan-line flood fill from the clicked pixel through edge neighbours.
    std::vector<TPoint> stack{at};
    while (!stack.empty()) {
      const TPoint p = stack.back();
      stack.pop_back();
      uint8_t* row = FMask.GetScanLine(p.Y);
      const TColor32* src = picture.GetScanLine(p.Y);
      // A pixel may have been filled by another run since it was pushed. Skipping it also makes
      // the loop end, as each pop that gets past here fills at least one new pixel.
      if (row[p.X] || !near(src[p.X])) continue;
      int32_t x0 = p.X, x1 = p.X;
      while (x0 > 0 && !row[x0 - 1] && near(src[x0 - 1])) --x0;
      while (x1 + 1 < w && !row[x1 + 1] && near(src[x1 + 1])) ++x1;
      std::fill(row + x0, row + x1 + 1, uint8_t(255));
      for (int32_t ny : {p.Y - 1, p.Y + 1}) {
        if (ny < 0 || ny >= h) continue;
        const uint8_t* nrow = FMask.GetScanLine(ny);
        const TColor32* nsrc = picture.GetScanLine(ny);
        // Pushes only the left end of each matching run next to x0 to x1, since a popped pixel is
        // widened both ways. A run that starts left of x0 is entered at x0.
        for (int32_t x = x0; x <= x1; ++x)
          if (!nrow[x] && near(nsrc[x]) && (x == x0 || nrow[x - 1] || !near(nsrc[x - 1])))
            stack.push_back(TPoint{x, ny});
      }
    }
  }
  updateBounds();
}

void TRetouchSelection::Rectangle(const TRect& r) {
  FMask.Clear(0);
  const int32_t left = std::max(0, std::min(r.Left, r.Right)),
                right = std::min(Width(), std::max(r.Left, r.Right));
  const int32_t top = std::max(0, std::min(r.Top, r.Bottom)),
                bottom = std::min(Height(), std::max(r.Top, r.Bottom));
  for (int32_t y = top; y < bottom; ++y)
    std::fill(FMask.GetScanLine(y) + left, FMask.GetScanLine(y) + std::max(left, right), uint8_t(255));
  updateBounds();
}

void TRetouchSelection::Circle(const TRect& bounds) {
  FMask.Clear(0);
  const double left = std::min(bounds.Left, bounds.Right), right = std::max(bounds.Left, bounds.Right);
  const double top = std::min(bounds.Top, bounds.Bottom), bottom = std::max(bounds.Top, bounds.Bottom);
  const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2,
               ry = (bottom - top) / 2;
  if (rx > 0 && ry > 0) {
    const int32_t y0 = std::max(0, int32_t(std::floor(top))),
                  y1 = std::min(Height(), int32_t(std::ceil(bottom)));
    for (int32_t y = y0; y < y1; ++y) {
      const double dy = (y + 0.5 - cy) / ry;
      // The row's centre line misses the ellipse, and the square root below would get a negative
      // number.
      if (dy * dy > 1) continue;
      // For bounds (0, 0, 4, 4), row 0 has dy = -0.75 and half = 1.32, which gives x0 = 1 and x1 =
      // 2; the two corner pixels stay out.
      const double half = rx * std::sqrt(1 - dy * dy);
      // Pixels whose centre x + 0.5 lies in [cx - half, cx + half].
      const int32_t x0 = std::max(0, int32_t(std::ceil(cx - half - 0.5)));
      const int32_t x1 = std::min(Width() - 1, int32_t(std::floor(cx + half - 0.5)));
      if (x1 >= x0) std::fill(FMask.GetScanLine(y) + x0, FMask.GetScanLine(y) + x1 + 1, uint8_t(255));
    }
  }
  updateBounds();
}

void TRetouchSelection::Lasso(const std::vector<TPoint>& points) {
  FMask.Clear(0);
  const std::size_t n = points.size();
  if (n >= 3) {
    std::vector<double> crossings;
    for (int32_t y = 0; y < Height(); ++y) {
      const double sy = y + 0.5;
      crossings.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const TPoint a = points[i], b = points[(i + 1) % n];
        // Half-open in y, so a vertex shared by two edges counts once.
        if ((a.Y <= sy) == (b.Y <= sy)) continue;
        crossings.push_back(a.X + (sy - a.Y) * double(b.X - a.X) / double(b.Y - a.Y));
      }
      std::sort(crossings.begin(), crossings.end());
      uint8_t* row = FMask.GetScanLine(y);
      // Sorted crossings pair up as entering and leaving the outline. Crossings 2.0 and 5.0 give
      // x0 = 2 and x1 = 4; a pixel centre exactly on the right crossing is left out, so two lassos
      // sharing an edge do not both take it.
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int32_t x0 = std::max(0, int32_t(std::ceil(crossings[i] - 0.5)));
        const int32_t x1 = std::min(Width() - 1, int32_t(std::ceil(crossings[i + 1] - 0.5)) - 1);
        if (x1 >= x0) std::fill(row + x0, row + x1 + 1, uint8_t(255));
      }
    }
  }
  updateBounds();
}

// Feathered values flip too, so 100 becomes 155. Without a selection the result is the whole
// picture. The mask is walked as one block, which relies on rows of exactly Width() bytes.
void TRetouchSelection::Invert() {
  uint8_t* bits = FMask.GetBits();
  const std::size_t count = std::size_t(Width()) * std::size_t(Height());
  for (std::size_t i = 0; i < count; ++i) bits[i] = uint8_t(255 - bits[i]);
  updateBounds();
}

void TRetouchSelection::FeatherBy(int32_t radius) {
  radius = std::min<int32_t>(radius, 20);
  if (radius <= 0 || !FHas) return;
  const int32_t w = Width(), h = Height();
  // Running sums make each box total a single subtraction, so the cost per pixel does not grow
  // with the radius.
  std::vector<uint32_t> sums(std::size_t(std::max(w, h)) + 1);
  std::vector<uint8_t> line(std::size_t(std::max(w, h)));
  const uint32_t span = uint32_t(2 * radius + 1);
  // One box pass along a line of `count` values `stride` apart; values off the mask count as 0.
  auto pass = [&](uint8_t* first, int32_t count, std::ptrdiff_t stride) {
    sums[0] = 0;
    for (int32_t i = 0; i < count; ++i) sums[std::size_t(i) + 1] = sums[std::size_t(i)] + first[i * stride];
    for (int32_t i = 0; i < count; ++i) {
      const int32_t a = std::max(0, i - radius), b = std::min(count, i + radius + 1);
      // With radius 1 a lone 255 becomes (255 + 1) / 3 = 85 in itself and both neighbours. The
      // divisor stays span at the mask's edge, so a full selection fades there: its end pixel gets
      // (510 + 1) / 3 = 170.
      line[std::size_t(i)] = uint8_t((sums[std::size_t(b)] - sums[std::size_t(a)] + span / 2) / span);
    }
    for (int32_t i = 0; i < count; ++i) first[i * stride] = line[std::size_t(i)];
  };
  // Two passes of radius r reach 2r beyond the selection; nothing further changes.
  const int32_t left = std::max(0, FBounds.Left - 2 * radius),
                right = std::min(w, FBounds.Right + 2 * radius);
  const int32_t top = std::max(0, FBounds.Top - 2 * radius),
                bottom = std::min(h, FBounds.Bottom + 2 * radius);
  for (int round = 0; round < 2; ++round) {
    for (int32_t y = top; y < bottom; ++y) pass(FMask.GetScanLine(y) + left, right - left, 1);
    for (int32_t x = left; x < right; ++x) pass(FMask.GetScanLine(top) + x, bottom - top, w);
  }
  updateBounds();
}

}  // namespace vistrel::editors
